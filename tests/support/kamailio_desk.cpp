/*
 * Builds and tears down one agent's phone against a test registrar. open() rebuilds the
 * environment, signs in, installs a factory for the user agent and then makes the route scope that
 * yields the telephony controller; the dial pad gets a second scope over it on demand. Closing
 * runs the other way round, pad first. The queries read the controller's current state and keep
 * nothing of their own.
 */
#include "support/kamailio_desk.h"

#include "bloc/dialer/dialer_bloc.h"
#include "bloc/dialer/dialer_routes.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_routes.h"
#include "repositories/settings_repository.h"
#include "repositories/sip_ua_repository.h"
#include "support/desktop_peers.h"
#include "support/kamailio_line_agent.h"
#include "support/recording_player.h"

namespace qv::test {

bool KamailioDeskPeers::open(QString *error)
{
    if (!home.useTemporaryHome()) {
        *error = QStringLiteral("no temporary home");
        return false;
    }
    return openDesktopPeers(bus, notifications, service, error);
}

void KamailioDeskPeers::close()
{
    closeDesktopPeers(service);
}

KamailioDesk::KamailioDesk(QString login)
    : user(std::move(login))
{ }

KamailioDesk::~KamailioDesk()
{
    closeController();
}

void KamailioDesk::open(MediaEngine &media, KamailioServer &server)
{
    env.rebuild();
    signInDemoAgent(*env.appRepository());
    SettingsRepository *settings = env.context->repository<SettingsRepository>();
    const Settings stored = settings->getSettings();
    // several calls at once (the agent's own choice in the settings)
    settings->setSettings(
        stored.copyWith({ .voIPSettings = stored.voIPSettings().copyWith({ .declineInbound = false }) }));
    // Installed before the scope below is made, so that the controller's user agent comes from
    // here. The lambda keeps this desk, `media` and `server` by reference, so all three must
    // outlive the factory, which clear() replaces with an empty one.
    env.context->repository<SIPUARepository>()->setUserAgentFactory(
        [this, &media, &server]() -> std::unique_ptr<SipUserAgent> {
            auto made = std::make_unique<KamailioLineAgent>(media, server, user);
            // Ownership leaves with the returned pointer; `agent` only watches the object and
            // turns null when it is deleted.
            agent = made.get();
            return made;
        });
    VoIPEnvironment environment;
    environment.timers = &timers;
    environment.showWindow = [] {};
    environment.makePlayer = [](int volume) { return std::make_unique<RecordingPlayer>(volume); };
    scope = std::make_unique<RouteScope>(
        env.context.get(), std::vector<Provider> { voipBlocProvider(environment) });
    bloc = scope->get<VoIPBloc>();
}

DialerBloc *KamailioDesk::dialer()
{
    if (!m_pad) {
        // The pad's provider captures a weak pointer, so it yields null instead of a dangling
        // controller once that is deleted.
        QPointer<VoIPBloc> voip = bloc;
        m_pad = std::make_unique<RouteScope>(env.context.get(),
            std::vector<Provider> {
                share<VoIPBloc>(QStringLiteral("voipBloc"), [voip](RouteScope &) { return voip.data(); }),
                dialerBlocProvider() });
    }
    return m_pad->get<DialerBloc>();
}

void KamailioDesk::closeController()
{
    // The pad uses the controller, so its close task ends and its scope goes before the
    // controller's own scope is closed. With both scopes empty nothing happens, so the destructor
    // may follow an explicit call.
    if (m_pad)
        runTask(m_pad->close());
    m_pad.reset();
    if (scope)
        runTask(scope->close());
    scope.reset();
}

void KamailioDesk::clear()
{
    if (env.context)
        env.context->repository<SIPUARepository>()->setUserAgentFactory({});
    env.clear();
}

bool KamailioDesk::isUp() const
{
    // `bloc` is tested first because state() dereferences it: a desk that was never opened is
    // simply not up.
    return bloc && state().kamailioTransportStatus == KamailioTransportStatus::connected
        && state().kamailioRegistrationStatus == KamailioRegistrationStatus::registered;
}

SipCall *KamailioDesk::sipCall(const QString &callId) const
{
    const std::optional<ExtendedCall> call = bloc ? state().calls.value(callId) : std::nullopt;
    return call ? bloc->sipCallOf(*call) : nullptr;
}

std::optional<ExtendedCall> KamailioDesk::talkingWith(const QString &number) const
{
    // The first match in list order wins; a call with the same number that is still ringing is
    // passed over.
    for (const ExtendedCall &call : state().calls) {
        if (call.number() == number && call.extendedStatus() == ExtendedCallStatuses::progress)
            return call;
    }
    return std::nullopt;
}

bool KamailioDesk::talking(const QString &callId) const
{
    const std::optional<ExtendedCall> call = state().calls.value(callId);
    return call && call->extendedStatus() == ExtendedCallStatuses::progress;
}

} // namespace qv::test
