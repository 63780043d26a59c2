#pragma once

#include "bloc/bloc/bloc.h"
#include "bloc/voip/voip_events.h"
#include "bloc/voip/voip_unit_host.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <variant>

namespace qv {

class AppDeepLinking;
class AuthenticationRepository;
class SIPUARepository;
class SipUaListener;
class TimerHandle;
class TimerSource;
struct SipIncomingMessage;
struct SipRegistrationReport;
struct SipTransportReport;

/**
 * @brief The telephony controller's SIP line: transport and registration, the retry after a
 * failed registration, the sign-out on a registration conflict, the grace after a lost
 * transport, reconnection, and the forwarding scheme the server sends in a SIP MESSAGE.
 *
 * Its slice of the telephony state is the transport and registration status (and the
 * forwarding scheme of a listed call). The user agent's reports only raise events; the
 * handlers publish through the controller's emitter, then act (timers, the start-up call
 * link), in that order, so an event they raise sees the new state.
 */
class VoIPLine
{
public:
    /// What the line hands back to the controller.
    using Request = std::variant<ReconnectVoIPEvent, voip_internal::TransportRegistrationStatusChangedEvent,
        voip_internal::TransportConnectedEvent, voip_internal::TransportDisconnectedEvent,
        voip_internal::TransportConnectingEvent, CallTheNumberVoipEvent, EndAllCallsVoIPEvent,
        voip_internal::EndCallVoIPEvent, voip_internal::SetForwardingSchemeToCallVoIPEvent>;
    using Out = Emitter<VoIPState>;
    using Host = VoIPUnitHost<Request>;

    struct Collaborators
    {
        SIPUARepository *sipUa = nullptr;
        AuthenticationRepository *authentication = nullptr; ///< optional: no sign-out on a conflict
        TimerSource *timers = nullptr;
        AppDeepLinking *deepLinking = nullptr;
        /// The user agent's listener (the controller), connected again on a reconnection.
        SipUaListener *listener = nullptr;
    };

    static constexpr std::chrono::milliseconds transportLossGrace { 10000 };
    static constexpr std::chrono::milliseconds registrationRetryDelay { 60000 };

    VoIPLine(Collaborators collaborators, Host host);
    ~VoIPLine();

    // The user agent's reports: they raise events and arm or drop the registration retry.
    void registrationReport(const SipRegistrationReport &report);
    void transportReport(const SipTransportReport &report);
    void message(const SipIncomingMessage &message);

    // The handlers of the line's events.
    void transportConnecting(Out out);
    void transportConnected(Out out);
    void transportDisconnected(Out out);
    void registrationStatusChanged(voip_internal::TransportRegistrationStatusChangedEvent event, Out out);
    QCoro::Task<> reconnect(Out out);
    void setForwardingScheme(const voip_internal::SetForwardingSchemeToCallVoIPEvent &event, Out out);

    /// Drops the pending timers (the controller closes).
    void stop();
    bool isRegistrationRetryPending() const;
    bool isTransportLossTimerPending() const;

private:
    Collaborators m_c;
    Host m_host;
    /// Held while the line lives: a timer that fires later finds it gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::unique_ptr<TimerHandle> m_registrationRetry;
    std::unique_ptr<TimerHandle> m_transportLoss;
    bool m_firstTransportConnectionSeen = false;
};

} // namespace qv
