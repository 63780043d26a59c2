/*
 * Builds the main page's controllers over a given application context, with fakes for the
 * telephony line, the clock and the window, and records what they do in plain lists and counters.
 * start() works from the outside in: user agent factory, open session, root scope, then the
 * route's scope below the root. Closing goes the other way, the route first, then the session. The
 * settling helpers run the event loop so that queued work gets done between a test's steps.
 */
#include "support/core_harness.h"

#include "bloc/core/core_channels.h"
#include "bloc/core/core_routes.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "bloc/voip/voip_routes.h"
#include "repositories/events_repository.h"
#include "repositories/sip_ua_repository.h"
#include "repositories/user_repository.h"
#include "support/local_service_fixture.h"
#include "support/recording_player.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace qv::test {

CoreHarness::CoreHarness(AppContext &context)
    : m_context(context)
{ }

CoreHarness::~CoreHarness()
{
    close();
    // The factory set by start() captures this harness, and the context outlives it, so an empty
    // one takes its place.
    if (auto *sipUa = m_context.repository<SIPUARepository>())
        sipUa->setUserAgentFactory({});
}

void CoreHarness::start()
{
    m_context.repository<SIPUARepository>()->setUserAgentFactory([this]() -> std::unique_ptr<SipUserAgent> {
        auto agent = std::make_unique<FakeSipUserAgent>();
        // The caller owns the agent; the list holds a QPointer that turns null when the agent is
        // deleted.
        agents << agent.get();
        return agent;
    });
    VoIPEnvironment voipEnv;
    voipEnv.timers = &timers;
    voipEnv.showWindow = [] {};
    voipEnv.makePlayer = [](int volume) { return std::make_unique<RecordingPlayer>(volume); };

    CoreEnvironment env;
    env.timers = &timers;
    env.windowSize = [this] { return windowSize; };
    env.setPreventClose = [this](bool prevent) { preventClose << prevent; };
    env.setupWindow = [this](const ApplicationSettings &) { ++windowSetups; };
    env.showWindow = [] {};
    env.closeApplication = [this] { ++applicationCloses; };
    env.isOnline = [this]() -> QCoro::Task<bool> { co_return online; };
    env.isResumed = [] { return true; };
    env.loadPowerDialer = [this] { ++powerDialerLoads; };
    env.updateAppSize = [this](QSize size) { appSizes << size; };
    env.setErrorScopeUser = [this](std::optional<QString> id, QString, QString) { errorScopeIds << id; };
    env.followSleep = true;
    // Runs after the defaults, so a test can replace any of them, and before coreBlocProvider()
    // takes the environment.
    if (adjust)
        adjust(env);

    m_session = std::make_unique<CoreSession>(
        m_context.repository<EventsRepository>(), m_context.repository<UserRepository>());
    m_session->open();
    CoreSession *session = m_session.get();
    // m_session keeps ownership; the root only hands out the bare pointer, which is why
    // closeSession() drops the root first.
    m_root = std::make_unique<RouteScope>(&m_context,
        std::vector<Provider> {
            share<CoreSession>(QStringLiteral("coreSession"), [session](RouteScope &) { return session; }) });
    std::vector<Provider> providers { voipBlocProvider(voipEnv), coreBlocProvider(env) };
    providers.insert(providers.end(), extraProviders.begin(), extraProviders.end());
    m_scope = std::make_unique<RouteScope>(&m_context, std::move(providers), m_root.get());
    m_bloc = m_scope->get<CoreBloc>();
    m_voip = m_scope->get<VoIPBloc>();
    if (!m_bloc || !m_voip)
        throw std::runtime_error("the route made no main-page controllers");
    // Recording begins here: what the controllers emit while they are being made is not in the
    // lists.
    connect(m_bloc, &CoreBloc::statusChanged, this, [this](const AppStatus &s) { statusChanges << s; });
    connect(m_bloc, &CoreBloc::statusReportFailed, this,
        [this](const AppStatus &s) { statusReportFailures << s; });
    connect(m_bloc, &CoreBloc::customStatusError, this, [this] { ++customStatusErrors; });
    connect(m_bloc, &CoreBloc::saveSettingsToCloudDone, this, [this](bool ok) { cloudSaves << ok; });
    connect(m_bloc, &CoreBloc::hotkeyAction, this, [this](const QString &text) { hotkeyActions << text; });
    connect(m_bloc, &CoreBloc::selectAudioDeviceError, this, [this] { ++audioDeviceErrors; });
    connect(m_bloc->coreEventStream(), &CoreEventStream::message, this,
        [this](const CoreEvent &e) { coreEvents << e; });
}

void CoreHarness::closeRoute()
{
    if (!m_scope)
        return;
    // The scope's asynchronous close has to finish before the scope is destroyed; the settling
    // afterwards runs what the destruction left queued.
    runTask(m_scope->close());
    m_scope.reset();
    settle(10);
}

void CoreHarness::close()
{
    closeRoute();
    closeSession();
}

void CoreHarness::closeSession()
{
    if (m_session)
        m_session->close();
    m_root.reset();
    m_session.reset();
}

void CoreHarness::talkAndHangUp(const QString &callId, const QString &user)
{
    // Needs a user agent already made, as agent() is null before that. The four waits of 30 ms let
    // each step take effect before the next, so a call takes at least 120 ms.
    FakeSipCall *call = agent()->simulateIncomingCallFrom(callId, user);
    settle(30);
    m_voip->accept(callId);
    settle(30);
    call->emitReport(SipCallEvent::confirmed);
    settle(30);
    call->emitReport(SipCallEvent::ended, 200, SipOriginator::remote);
    settle(30);
}

void CoreHarness::settle(int ms)
{
    QCoreApplication::processEvents();
    QTest::qWait(ms);
}

bool CoreHarness::settleUntil(const std::function<bool()> &done, int timeoutMs)
{
    // The condition is checked after every batch of events, so that a benchmark's clock
    // stops when it comes true rather than at the end of a fixed wait; the timer wakes the
    // wait when nothing else happens.
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Deferred deletions are sent by hand because processEvents() alone does not deliver them
        // here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace qv::test
