#pragma once

#include "bloc/bloc/abstract_events_bloc.h"
#include "bloc/power_dialer/power_dialer_events.h"
#include "bloc/power_dialer/power_dialer_state.h"
#include "bloc/voip/voip_environment.h"

#include <QtQmlIntegration>

#include <memory>

// The panel hands the telephony controller to start(): moc needs its type, the header only a name.
Q_MOC_INCLUDE("bloc/voip/voip_bloc.h")

namespace qv {

class PowerDialerRepository;
class SettingsRepository;
class TelephonyDataStoreRepository;
class TimerHandle;
class TimerSource;
class UserRepository;
/// The repositories the power dialer works with, in this order.
struct PowerDialerCollaborators
{
    PowerDialerRepository *powerDialer = nullptr;
    UserRepository *users = nullptr;
    TelephonyDataStoreRepository *telephonyData = nullptr;
    SettingsRepository *settings = nullptr;
    EventsRepository *events = nullptr;
};

/**
 * @brief The power dialer: calls the agent's campaign rows one after another.
 *
 * Start fetches the next row and has the telephony controller dial it; when the dialer call
 * ends normally a countdown of `timeoutBetweenCalls` seconds leads to the next row, a failed
 * call is followed by the next row at once (the telephony controller's restart), and each
 * call is acknowledged "ok" or "fail". The row marked last ends the campaign. The telephony
 * controller pauses the dialer when the agent takes a call; a pause that arrives while the
 * next row is fetched holds that row undialled, and a row is never dialled while the agent
 * talks on another call. The event channel announces access and new numbers.
 *
 * While it dials a row (`opensCallView`) it asks, on its presentation stream, for the call page
 * with the row's number (NavigationRequest), unless a page is shown over the main page.
 *
 * It is the telephony controller's VoIPPowerDialer. Made by the main page's route before the
 * telephony controller; the clock is injectable (`timers`, the system clock when null).
 */
class PowerDialerBloc : public QV_BLOC(AbstractEventsBloc<PowerDialerState>), public VoIPPowerDialer
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main page's route provides the power dialer.")
    Q_PROPERTY(qv::PowerDialerState state READ state NOTIFY stateChanged)

public:
    PowerDialerBloc(
        PowerDialerCollaborators collaborators, TimerSource *timers = nullptr, QObject *parent = nullptr);
    ~PowerDialerBloc() override;

    // Actions of the panel.
    Q_INVOKABLE void start(qv::VoIPBloc *voip) override;
    Q_INVOKABLE void pause() { add(PowerDialerSetPauseEvent { true }); }

    // VoIPPowerDialer: what the telephony controller asks and tells.
    bool isPowerDialerStarted() const override { return state().isRunning(); }
    Snapshot snapshot() const override;
    void setPause() override { add(PowerDialerSetPauseEvent { true }); }
    void callEnded(VoIPBloc *voip) override;
    void sendCallStatus(PowerDialerCallCompletionStatus status) override
    {
        add(PowerDialerSendCallStatusEvent { status });
    }

    bool isCountdownRunning() const;

    QCoro::Task<> close() override;

    void onInternetOnline() override;
    void onStaffWasAddedToPowerDialer(QString sipName) override;
    void onStaffWasRemovedFromPowerDialer(QString sipName) override;
    void onPowerDialerHasNewNumbers(QString sipName) override;

private:
    using Out = Emitter<PowerDialerState>;

    void onLoad(PowerDialerLoadEvent event, Out out);
    QCoro::Task<> onStart(PowerDialerStartEvent event, Out out);
    QCoro::Task<> onHasNewNumbers(PowerDialerHasNewNumbersEvent event, Out out);
    QCoro::Task<> onStaffAdded(PowerDialerStaffWasAddedToPowerDialerEvent event, Out out);
    QCoro::Task<> onStaffRemoved(PowerDialerStaffWasRemovedFromPowerDialerEvent event, Out out);
    void onClearData(PowerDialerClearDataEvent event, Out out);
    void onCallEnded(PowerDialerCallEndedEvent event, Out out);
    void onSetTimeForTimer(PowerDialerSetTimeForTimerEvent event, Out out);
    void onSetTimerValue(PowerDialerSetTimerValueEvent event, Out out);
    void onSetPause(PowerDialerSetPauseEvent event, Out out);
    QCoro::Task<> onSendCallStatus(PowerDialerSendCallStatusEvent event, Out out);

    /// The loaded state now; throws while loading or in the error state.
    PowerDialerState requireLoaded(const char *who) const;
    /// Stores the user with the given campaign flags (an absent flag stays).
    QCoro::Task<> storeUserFlags(std::optional<bool> hasNumbers, std::optional<bool> hasAccess);
    /// True when the event names the signed-in agent.
    bool isOwnSip(const QString &sipName) const;
    /// The agent talks on a call or has one ringing: a row dialled now would go over it.
    static bool isAgentBusy(const VoIPBloc *voip);
    void fail(const QString &context, std::exception_ptr error, Out &out);
    /// Follows the controller's own states: one that dials a row asks for the call page.
    void openCallPageWhenDialling();
    void cancelCountdown();

    PowerDialerCollaborators m_c;
    TimerSource *m_timers;
    std::unique_ptr<TimerHandle> m_countdown;
    /// Counts the fetches; a pause during a fetch marks the fetch it arrived in.
    quint64 m_fetch = 0;
    quint64 m_pausedFetch = 0;
    /// The row fetched last, until its call is acknowledged.
    std::optional<PowerDialer> m_calledRow;
};

} // namespace qv
