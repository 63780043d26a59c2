#pragma once

#include "bloc/bloc/bloc.h"
#include "bloc/voip/voip_events.h"
#include "bloc/voip/voip_unit_host.h"
#include "sip/sip_user_agent.h"

#include <functional>
#include <memory>
#include <variant>

namespace qv {

class AppNotificationsManager;
class CallHistoryRepository;
class SettingsRepository;
class TelephonyDataStoreRepository;
class TimerSource;
class UserRepository;
class VoIPCallClock;
class VoIPLiveCalls;
class VoIPSounds;

/**
 * @brief The telephony controller's call list: calls listed, ringing, dialled, answered,
 * busy and ended, and the call clock's ticks.
 *
 * Its slice of the telephony state is the listed calls, the calls being set up, the active
 * call and the one before it, the session time and the last ended conversation. An incoming
 * call raises the desktop notification (with "Accept" and "Decline") and brings the window
 * up; an ended call refreshes the call history and is handed to the power dialer.
 */
class VoIPCalls
{
public:
    using Request = std::variant<AcceptCallControlVoIPEvent, DeclineCallControlVoIPEvent,
        AutoRouteToCallViewEvent, CloseCallViewVoIPEvent, ChangeActiveControlVoipEvent,
        HoldCallControlVoipEvent, UnmuteCallControlVoipEvent, voip_internal::GetCrmDataByNumberVoIPEvent>;
    using Host = VoIPUnitHost<Request>;
    using Out = Emitter<VoIPState>;

    struct Collaborators
    {
        UserRepository *users = nullptr; ///< optional: the stored user is not refreshed
        TelephonyDataStoreRepository *telephonyData = nullptr;
        CallHistoryRepository *callHistory = nullptr; ///< optional: no refresh after a call
        SettingsRepository *settings = nullptr;
        AppNotificationsManager *notifications = nullptr;
        TimerSource *timers = nullptr;
        /// Shows and raises the main window.
        std::function<void()> showWindow;
        VoIPSounds *sounds = nullptr;
        VoIPCallClock *clock = nullptr;
        VoIPLiveCalls *liveCalls = nullptr;
        /// The end of a call handed to the power dialer (`sipState` ended or failed).
        std::function<void(const std::optional<ExtendedCall> &, SipSessionState)> dialerCallEnded;
        /// A call left the list: the other units drop what they kept of it.
        std::function<void(const QString &callId)> forget;
    };

    VoIPCalls(Collaborators collaborators, Host host);
    ~VoIPCalls();

    void updateCalls(voip_internal::UpdateCallsEvent event, Out out);
    QCoro::Task<> incomingCall(voip_internal::IncomingCallVoIPEvent event, Out out);
    QCoro::Task<> outgoingCall(voip_internal::OutgoingCallVoIPEvent event, Out out);
    void connectingCall(voip_internal::ConnectingCallVoIPEvent event, Out out);
    void progressCall(voip_internal::ProgressCallVoIPEvent event, Out out);
    QCoro::Task<> endCall(voip_internal::EndCallVoIPEvent event, Out out);
    /// The far end was busy: the busy tone plays, then the call leaves the list.
    QCoro::Task<> busy(voip_internal::BusyCallControlVoipEvent event, Out out);
    void tick(voip_internal::TickCallVoipEvent event, Out out);
    void holdChanged(voip_internal::CallHoldChangedVoIPEvent event, Out out);

private:
    void refreshHistory();

    Collaborators m_c;
    Host m_host;
    /// Held while the unit lives: a notification's action that comes later finds it gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace qv
