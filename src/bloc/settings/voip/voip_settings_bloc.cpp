/*
 * Keeps the VoIP settings page in step with the stored settings and passes changes on to
 * telephony. The setters queue events; the handlers for single values write through store() and
 * then publish a state built from the current one. The state starts from the store, and resetting
 * the STUN form rebuilds it from there. Turning TURN on or off also starts or stops a credentials
 * dispatcher. Stored values reach the telephony controller from here through applyChanges(), which
 * reconnects it.
 */
#include "bloc/settings/voip/voip_settings_bloc.h"

#include "app/app_config.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/authentication_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/turn_credentials_dispatcher.h"
#include "repositories/user_repository.h"

namespace qv {

// Starts the STUN text as dirty rather than pure, so displayError() can report a bad stored value
// at once. Fields not set here keep their defaults: the form status is initial and no refresh is
// shown.
VoIPSettingsState VoIPSettingsState::fromSettings(const VoIPSettings &settings)
{
    VoIPSettingsState state;
    state.stunServer = STUNServer::dirty(settings.userSTUNServer());
    state.declineInbound = settings.declineInbound();
    state.useTurn = settings.useTurn();
    state.turnMode = settings.turnMode();
    return state;
}

QString VoIPSettingsState::stunServerError() const
{
    const std::optional<STUNServerValidationError> error = stunServer.displayError();
    return error ? validationMessage(*error) : QString();
}

// `settings` must not be null, because the base class is initialised from it. `users` and `voip`
// are tested before use and may be null.
VoIPSettingsBloc::VoIPSettingsBloc(SettingsRepository *settings, UserRepository *users,
    AuthenticationRepository *authentication, VoIPBloc *voip, QObject *parent)
    : BaseBloc(VoIPSettingsState::fromSettings(settings->getSettings().voIPSettings()), parent)
    , m_settings(settings)
    , m_users(users)
    , m_authentication(authentication)
    , m_voip(voip)
{
    log.d(this, QStringLiteral("constructor"));
    on<VoIPSettingsUpdateDeclineInboundEvent>(&VoIPSettingsBloc::onDeclineInbound);
    on<VoIPSettingsUpdateUserSTUNServerEvent>(&VoIPSettingsBloc::onStunServer);
    on<ResetUserSTUNServerFormEvent>(&VoIPSettingsBloc::onResetStunForm);
    on<VoIPSettingsUpdateUseTurnEvent>(&VoIPSettingsBloc::onUseTurn);
    on<VoIPSettingsUpdateTurnModeEvent>(&VoIPSettingsBloc::onTurnMode);
    // The count is announced on every telephony state, even when the number of calls has not
    // changed.
    if (voip)
        connect(voip, &BlocBase::stateChanged, this, &VoIPSettingsBloc::listedCallsChanged);
}

VoIPSettingsBloc::~VoIPSettingsBloc() = default;

// Asks the repository on each read. The page reads it again on this controller's stateChanged, not
// when the user changes.
bool VoIPSettingsBloc::hasTurnCredentials() const
{
    const std::optional<User> user = m_users ? m_users->getUser() : std::nullopt;
    return user && user->turnTtl().has_value();
}

// m_voip is a QPointer, so a telephony controller destroyed meanwhile counts as no calls and no
// confirmation is asked for.
int VoIPSettingsBloc::listedCalls() const
{
    return m_voip ? int(m_voip->state().calls.size()) : 0;
}

QString VoIPSettingsBloc::defaultStunServers()
{
    // Tests and tools may run without a stage: then there is nothing to name.
    if (!appConfig.hasStage())
        return {};
    // Servers "a:1" and "b:2" are shown as "a:1, b:2".
    return appConfig.stage().stunServers().join(QStringLiteral(", "));
}

// Without a telephony controller it returns before the reset, so the form keeps its status.
// Otherwise the reset is queued after the reconnect and takes the form back to initial.
void VoIPSettingsBloc::applyChanges()
{
    if (!m_voip) {
        log.w(this, QStringLiteral("applyChanges: no telephony controller to reconnect"));
        return;
    }
    log.d(this, QStringLiteral("applyChanges: calls listed=%1").arg(listedCalls()));
    m_voip->reconnect();
    resetStunForm();
}

// Starts from the stored settings, not from state(), so the other groups and the VoIP fields
// missing from `changes` are written back as they were.
QCoro::Task<> VoIPSettingsBloc::store(VoIPSettings::Changes changes)
{
    const Settings stored = m_settings->getSettings();
    const VoIPSettings group = stored.voIPSettings().copyWith(changes);
    const Settings changed = stored.copyWith({ .voIPSettings = group });
    co_await m_settings->setSettings(changed);
}

QCoro::Task<> VoIPSettingsBloc::onDeclineInbound(VoIPSettingsUpdateDeclineInboundEvent event, Out out)
{
    log.d(this, QStringLiteral("_voIPSettingsUpdateDeclineInboundEvent"));
    try {
        const VoIPSettings::Changes changes { .declineInbound = event.value };
        co_await store(changes);
        if (out.isDone())
            co_return;
        // The state is read after the wait, so a change published by another handler in the
        // meantime is kept. If storing throws, no state is published and the old value stands.
        VoIPSettingsState next = state();
        next.declineInbound = event.value;
        out(next);
    } catch (...) {
        log.e(this, QStringLiteral("_voIPSettingsUpdateDeclineInboundEvent"),
            LogError::withStack(std::current_exception()));
    }
}

QCoro::Task<> VoIPSettingsBloc::onStunServer(VoIPSettingsUpdateUserSTUNServerEvent event, Out out)
{
    log.d(this, QStringLiteral("_voIPSettingsUpdateUserSTUNServerEvent"));
    // Numbers this entry. If entry 1 is still being stored when entry 2 arrives, the counter is 2
    // when entry 1 resumes, so entry 1 publishes nothing.
    const quint64 entry = ++m_stunEntries;
    VoIPSettingsState next = state();
    next.stunServer = STUNServer::dirty(event.text);
    // The verdict is provisional: success is published only after store() returns, and a failed
    // store turns it into canceled below.
    next.formStatus = next.stunServer.isValid() ? VoIPSettingsState::FormStatus::success
                                                : VoIPSettingsState::FormStatus::canceled;
    try {
        if (next.stunServer.isValid()) {
            const VoIPSettings::Changes changes { .userSTUNServer = event.text };
            co_await store(changes);
            if (out.isDone())
                co_return;
        }
    } catch (...) {
        log.e(this, QStringLiteral("_voIPSettingsUpdateUserSTUNServerEvent"),
            LogError::withStack(std::current_exception()));
        next.formStatus = VoIPSettingsState::FormStatus::canceled;
    }
    // A later entry typed while this one was being stored has the last word.
    if (entry != m_stunEntries)
        co_return;
    // Copies just the two STUN fields onto the current state, because `next` was taken before the
    // wait and may hold old values for the switches.
    VoIPSettingsState shown = state();
    shown.stunServer = next.stunServer;
    shown.formStatus = next.formStatus;
    out(shown);
}

void VoIPSettingsBloc::onResetStunForm(ResetUserSTUNServerFormEvent, Out out)
{
    log.d(this, QStringLiteral("_resetUserSTUNServerFormEvent"));
    out(VoIPSettingsState::fromSettings(m_settings->getSettings().voIPSettings()));
}

// Resolves the dispatcher over this page's repositories; onUseTurn() calls it when TURN is turned
// on.
TurnCredentialsDispatcher &VoIPSettingsBloc::dispatcher()
{
    return getTurnCredentialsDispatcher(
        TurnCredentialsDispatcher::Dependencies::over(m_users, m_authentication));
}

// Works in two stages that fail differently. If storing fails, the dispatcher is left alone and
// useTurn keeps its shown value. If the dispatcher fails, that is only logged: the setting is
// already stored and is shown as chosen.
QCoro::Task<> VoIPSettingsBloc::onUseTurn(VoIPSettingsUpdateUseTurnEvent event, Out out)
{
    const QString handler = QStringLiteral("_voIPSettingsUpdateUseTurnEvent");
    log.d(this, handler);
    try {
        const VoIPSettings::Changes changes { .useTurn = event.value };
        co_await store(changes);
        if (out.isDone())
            co_return;
    } catch (...) {
        log.e(this, handler, LogError::withStack(std::current_exception()));
        VoIPSettingsState current = state();
        current.isRefreshingTurnCredentials = false;
        out(current);
        co_return;
    }
    try {
        if (event.value) {
            log.d(this, handler + QStringLiteral(": starting TurnCredentialsDispatcher"));
            // Published before the refresh is awaited, so the switch shows as on with its progress
            // while credentials are fetched.
            VoIPSettingsState refreshing = state();
            refreshing.useTurn = true;
            refreshing.isRefreshingTurnCredentials = true;
            out(refreshing);
            m_turn = &dispatcher();
            m_turn->start();
            co_await m_turn->refreshNowIfNeeded();
            if (out.isDone())
                co_return;
        } else {
            log.d(this, handler + QStringLiteral(": disposing TurnCredentialsDispatcher"));
            // m_turn is null when this page has not started a dispatcher; then there is nothing to
            // stop.
            if (m_turn)
                m_turn->stop();
            m_turn = nullptr;
        }
    } catch (...) {
        log.w(this, handler + QStringLiteral(": Failed to start/stop TurnCredentialsDispatcher"));
        if (out.isDone())
            co_return;
    }
    // Reached after success and after a dispatcher failure alike, so the progress flag is cleared
    // in both cases.
    VoIPSettingsState done = state();
    done.useTurn = event.value;
    done.isRefreshingTurnCredentials = false;
    out(done);
}

// Stores and shows the mode; neither the dispatcher nor the SIP connection is touched here.
QCoro::Task<> VoIPSettingsBloc::onTurnMode(VoIPSettingsUpdateTurnModeEvent event, Out out)
{
    log.d(this, QStringLiteral("_voIPSettingsUpdateTurnModeEvent"));
    try {
        const VoIPSettings::Changes changes { .turnMode = event.mode };
        co_await store(changes);
        if (out.isDone())
            co_return;
        VoIPSettingsState next = state();
        next.turnMode = event.mode;
        out(next);
    } catch (...) {
        log.e(this, QStringLiteral("_voIPSettingsUpdateTurnModeEvent"),
            LogError::withStack(std::current_exception()));
    }
}

} // namespace qv
