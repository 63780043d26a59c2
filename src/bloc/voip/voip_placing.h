#pragma once

#include "bloc/bloc/bloc.h"
#include "bloc/voip/voip_events.h"
#include "bloc/voip/voip_unit_host.h"
#include "sip/sip_user_agent.h"

#include <functional>
#include <memory>
#include <variant>

namespace qv {

class SIPUARepository;
class TelephonyDataStoreRepository;
class VoIPLiveCalls;

/**
 * @brief The telephony controller's outgoing calls and transfers: dialling a number or a
 * client, the supervisor's listen-in call, blind and attended transfers, and the number of
 * the active call after the far end transferred it.
 *
 * Its slice of the telephony state is the type of the call being placed and the listen-in
 * call's client. Without a connected line nothing is dialled and the agent is told why; a
 * transferred leg ends only once the far end has taken the transfer.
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
        /// The service's SIP domain ("Referred-By" of attended transfers).
        QString sipDomain;
        /// The end of a transferred call handed to the power dialer.
        std::function<void(const std::optional<ExtendedCall> &, SipSessionState)> dialerCallEnded;
    };

    VoIPPlacing(Collaborators collaborators, Host host);

    void callTheNumber(CallTheNumberVoipEvent event, Out out);
    void callClient(CallClientVoipEvent event, Out out);
    void spyCallTheNumber(voip_internal::SpyCallTheNumberVoipEvent event, Out out);
    void endSpyCall(EndSpyCallEvent event, Out out);
    void blindTransfer(BlindTransferVoipEvent event, Out out);
    void attendedTransfer(AttendedTransferTheNumberVoipEvent event, Out out);
    void setActiveCallNumberAfterTransfer(SetActiveCallNumberAfterTransferEvent event, Out out);

private:
    Collaborators m_c;
    Host m_host;
    /// Held while the unit lives: a transfer's answer that comes later finds it gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace qv
