#pragma once

#include "bloc/voip/voip_events.h"
#include "bloc/voip/voip_state.h"
#include "sip/sip_user_agent.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <variant>

namespace qv {

class VoIPBloc;

/**
 * @brief The telephony controller as another controller's units reach it: the state it
 * publishes, and the few events they may add to it. Nothing else of the controller.
 *
 * A port over no controller (or over one that has gone) reads no state; one over a closed
 * controller reads its last state. Either drops every event, so a unit needs no check of its
 * own around a controller it may outlive.
 *
 *   if (const VoIPState *voip = m_voip.state(); voip && !voip->calls.isEmpty())
 *       m_voip.send(EndAllCallsVoIPEvent {});
 */
class VoIPPort
{
public:
    /// The events the main page's units add to the telephony controller.
    using Request = std::variant<UpdateUserVoIPEvent, SetClientDataFromTelephonyEvent,
        SetActiveCallNumberAfterTransferEvent, SetClientNameToCallVoIPEvent, SetCrmDataToCallVoIPEvent,
        EndAllCallsVoIPEvent, AcceptCallControlVoIPEvent, DeclineCallControlVoIPEvent,
        EndCallControlVoIPEvent>;

    /// A port over `voip`; over none when it is null.
    VoIPPort(VoIPBloc *voip
        = nullptr); // NOLINT(google-explicit-constructor): a unit takes the controller as its port

    /// True while the controller is there and open.
    bool isOpen() const;
    /// The state the controller published last (valid until its next state); null when there
    /// is no controller.
    const VoIPState *state() const;
    /// Adds `request` to the controller; dropped when it is not open.
    void send(const Request &request) const;
    /// For the end of the program: the controller hangs every call up on the wire and
    /// removes the registration, waiting at most `bound` (VoIPBloc::hangUpEverything). An
    /// empty report when it is not open.
    QCoro::Task<SipHangUpReport> hangUpEverything(std::chrono::milliseconds bound) const;

private:
    QPointer<QObject> m_voip;
};

} // namespace qv
