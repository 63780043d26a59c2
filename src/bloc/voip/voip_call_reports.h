#pragma once

#include "bloc/voip/voip_events.h"
#include "bloc/voip/voip_unit_host.h"

#include <QSet>
#include <QString>

#include <variant>

namespace qv {

class SettingsRepository;
class SipCall;
class TimerSource;
class UserRepository;
class VoIPCallClock;
class VoIPLiveCalls;
class VoIPPowerDialer;
class VoIPSounds;
struct SipCallReport;

/**
 * @brief The user agent's call reports turned into the telephony controller's events.
 *
 * It lists a reported call with its live call, decides whether an incoming call is
 * declined (the agent offline, too many calls, the agent's settings or the power dialer's
 * priority), pauses the power dialer, plays the ringtone, the ringback and the beeps, and
 * starts the call clock. It changes no state itself: every decision is taken on the state
 * as it was before the report's own events, and the events go through the controller.
 */
class VoIPCallReports
{
public:
    using Request = std::variant<voip_internal::UpdateCallsEvent, voip_internal::ConnectingCallVoIPEvent,
        voip_internal::MuteCallVoipEvent, voip_internal::UnmuteCallVoipEvent,
        voip_internal::CallHoldChangedVoIPEvent, DeclineCallControlVoIPEvent,
        voip_internal::IncomingCallVoIPEvent, voip_internal::OutgoingCallVoIPEvent,
        voip_internal::ProgressCallVoIPEvent, voip_internal::EndCallVoIPEvent,
        voip_internal::BusyCallControlVoipEvent, SetClientDataFromTelephonyEvent>;
    using Host = VoIPUnitHost<Request>;

    struct Collaborators
    {
        UserRepository *users = nullptr; ///< optional: the stored user's status is not compared
        SettingsRepository *settings = nullptr;
        TimerSource *timers = nullptr;
        VoIPPowerDialer *powerDialer = nullptr; ///< optional
        VoIPSounds *sounds = nullptr;
        VoIPCallClock *clock = nullptr;
        VoIPLiveCalls *liveCalls = nullptr;
    };

    /// An incoming call is declined when more than this many calls are listed.
    static constexpr int callLimit = 5;

    VoIPCallReports(Collaborators collaborators, Host host);

    /// One report of the user agent about `call`.
    void callReport(SipCall *call, const SipCallReport &report);
    /// The call has left the list: its ringtone is no longer waited for.
    void forget(const QString &callId) { m_ringing.remove(callId); }

private:
    void incomingCallReport(const VoIPState &before, SipCall *call, const SipCallReport &report,
        const QString &id, const QString &number);
    void outgoingCallReport(
        const VoIPState &before, const SipCallReport &report, const QString &id, const QString &number);
    void setClientDataFromCallHeaders(SipCall *call, const QString &number);
    bool isDeclineCall(const VoIPState &before);
    bool isPowerDialerRunning() const;

    Collaborators m_c;
    Host m_host;
    QSet<QString> m_ringing; ///< incoming calls whose ringtone plays
};

} // namespace qv
