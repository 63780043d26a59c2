#pragma once

#include "bloc/bloc/bloc.h"
#include "bloc/voip/voip_events.h"
#include "bloc/voip/voip_unit_host.h"
#include "sip/sip_user_agent.h"

#include <QHash>
#include <QSet>

#include <chrono>
#include <functional>
#include <variant>

namespace qv {

class AppNotificationsManager;
class SIPUARepository;
class TelephonyDataStoreRepository;
class TimerSource;
class VoIPLiveCalls;
class VoIPPowerDialer;
class VoIPSounds;

/**
 * @brief The telephony controller's call control: accept, decline, end, mute, hold and
 * resume, switching the active call, DTMF, ending every call, and the auto-answer requests
 * of mobile builds (never raised on the desktop).
 *
 * Its slice of the telephony state is the records' hold and mute flags (read from the live
 * calls), the calls being answered, the active call when the agent switches, and the
 * awaited auto-answer ids. A repeated accept of one call within `acceptThrottle` is
 * dropped. A digit on a call that agreed no telephone-events goes nowhere: the agent is told
 * so once per call.
 */
class VoIPCallControl
{
public:
    using Request
        = std::variant<AcceptCallControlVoIPEvent, DeclineCallControlVoIPEvent, EndCallControlVoIPEvent,
            HoldCallControlVoipEvent, UnholdCallControlVoipEvent, UnmuteCallControlVoipEvent, EndSpyCallEvent,
            AutoRouteToCallViewEvent, CallTheNumberVoipEvent, voip_internal::EndCallVoIPEvent>;
    using Host = VoIPUnitHost<Request>;
    using Out = Emitter<VoIPState>;

    struct Collaborators
    {
        SIPUARepository *sipUa = nullptr;
        TelephonyDataStoreRepository *telephonyData = nullptr;
        AppNotificationsManager *notifications = nullptr;
        TimerSource *timers = nullptr;
        VoIPPowerDialer *powerDialer = nullptr; ///< optional
        VoIPSounds *sounds = nullptr;
        VoIPLiveCalls *liveCalls = nullptr;
        /// The end of a call handed to the power dialer.
        std::function<void(const std::optional<ExtendedCall> &, SipSessionState)> dialerCallEnded;
    };

    static constexpr std::chrono::milliseconds acceptThrottle { 5000 };

    VoIPCallControl(Collaborators collaborators, Host host);

    /// The call left the list: its next accept is not throttled.
    void forget(const QString &callId)
    {
        m_acceptTimes.remove(callId);
        m_toldNoKeyTones.remove(callId);
    }

    QCoro::Task<> accept(AcceptCallControlVoIPEvent event, Out out);
    QCoro::Task<> decline(DeclineCallControlVoIPEvent event, Out out);
    void end(EndCallControlVoIPEvent event, Out out);
    /// Mutes or unmutes the call's microphone and keeps its flags true to it.
    void setMuted(const QString &callId, bool muted, Out out);
    /// Holds (hold) or resumes the call and keeps its audio and flags true to it.
    QCoro::Task<> holdOrResume(QString callId, bool hold, Out out);
    void changeActive(ChangeActiveControlVoipEvent event, Out out);
    void sendDtmf(SendDTMFVoipEvent event, Out out);
    void endAllCalls(EndAllCallsVoIPEvent event, Out out);
    /// The user agent reported a muted call: the agent's side mutes too.
    void muteReport(voip_internal::MuteCallVoipEvent event, Out out);
    void unmuteReport(voip_internal::UnmuteCallVoipEvent event, Out out);

    // Auto-answer of mobile builds.
    void autoAccept(voip_internal::AutoAcceptCallVoIPEvent event, Out out);
    void autoDecline(voip_internal::AutoDeclineCallVoIPEvent event, Out out);
    void autoCall(voip_internal::AutoCallVoIPEvent event, Out out);
    void clearAutoAccept(voip_internal::ClearAutoAcceptCallVoIPEvent event, Out out);
    void setAwaitedIOSDeclineCallId(voip_internal::SetAwaitedIOSDeclineCallIdEvent event, Out out);
    void setAwaitedNumber(voip_internal::SetAwaitedNumberEvent event, Out out);

private:
    void switchMediaStreamAudioTrackState(SipCall *call, bool enabled);
    /// Publishes the record of `callId` with its hold and mute flags read from its live call.
    void emitCallFlags(const QString &callId, Out &out);

    Collaborators m_c;
    Host m_host;
    QHash<QString, qint64> m_acceptTimes; ///< call id → when it was last accepted (ms)
    QSet<QString> m_toldNoKeyTones; ///< calls without telephone-events the agent was told of
};

} // namespace qv
