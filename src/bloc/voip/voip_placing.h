#pragma once

#include "bloc/bloc/bloc.h"
#include "bloc/voip/voip_events.h"
#include "bloc/voip/voip_unit_host.h"
#include "sip/sip_user_agent.h"

#include <chrono>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace qv {

class SIPUARepository;
class TelephonyDataStoreRepository;
class TimerHandle;
class TimerSource;
class VoIPLiveCalls;

/**
 * @brief The telephony controller's outgoing calls and transfers: dialling a number or a
 * client, the supervisor's listen-in call, blind and attended transfers, and the number of
 * the active call after the far end transferred it.
 *
 * Its slice of the telephony state is the type of the call being placed and the listen-in
 * call's client. Without a connected line nothing is dialled and the agent is told why; a
 * transferred leg ends only once the far end has taken the transfer, and a transfer that
 * does not happen tells the agent why (busy, no answer, declined, no such number). After an
 * attended transfer the agent leaves both legs: a target that took the customer's call as a
 * new one instead of in place of ours (no Replaces) leaves our dialog with it up, which we
 * end after `replacedLegGrace`.
 */
class VoIPPlacing
{
public:
    using Request = std::variant<SetClientDataFromTelephonyEvent, CloseCallViewVoIPEvent, EndSpyCallEvent,
        CallTheNumberVoipEvent, EndCallControlVoIPEvent, voip_internal::GetCrmDataByNumberVoIPEvent>;
    using Host = VoIPUnitHost<Request>;
    using Out = Emitter<VoIPState>;

    struct Collaborators
    {
        SIPUARepository *sipUa = nullptr;
        TelephonyDataStoreRepository *telephonyData = nullptr;
        VoIPLiveCalls *liveCalls = nullptr;
        TimerSource *timers = nullptr;
        /// The service's SIP domain ("Referred-By" of attended transfers).
        QString sipDomain;
        /// The end of a transferred call handed to the power dialer.
        std::function<void(const std::optional<ExtendedCall> &, SipSessionState)> dialerCallEnded;
    };

    /// How long the target of an attended transfer has to end the dialog it replaced.
    static constexpr std::chrono::milliseconds replacedLegGrace { 2000 };

    VoIPPlacing(Collaborators collaborators, Host host);
    ~VoIPPlacing();

    void callTheNumber(CallTheNumberVoipEvent event, Out out);
    void callClient(CallClientVoipEvent event, Out out);
    void spyCallTheNumber(voip_internal::SpyCallTheNumberVoipEvent event, Out out);
    void endSpyCall(EndSpyCallEvent event, Out out);
    void blindTransfer(BlindTransferVoipEvent event, Out out);
    void attendedTransfer(AttendedTransferTheNumberVoipEvent event, Out out);
    void setActiveCallNumberAfterTransfer(SetActiveCallNumberAfterTransferEvent event, Out out);

    /// What a failed transfer tells the agent: the REFER's own refusal (`referTaken` false)
    /// or the final status of the transferred call's attempt (0: none came in time).
    static VoIPError transferFailure(int statusCode, bool referTaken);

private:
    /// Shows why the transfer on `subscription` failed, once it does.
    void reportTransferFailure(SipReferSubscription *subscription, const QString &context);

    Collaborators m_c;
    Host m_host;
    /// Replaced legs of attended transfers waiting for their target to end them.
    std::vector<std::unique_ptr<TimerHandle>> m_replacedLegChecks;
    /// Held while the unit lives: a transfer's answer that comes later finds it gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace qv
