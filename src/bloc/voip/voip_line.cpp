/*
 * Turns the user agent's reports into controller events and handles those events by publishing the
 * line's part of the state. Reports do not touch the state themselves: they raise an event, and
 * the matching handler copies the state, changes its field and emits the copy. Two one-shot timers
 * run beside this, one asking for a reconnection after a failed registration and one ending the
 * calls after a lost transport. Reconnection stops the user agent, raises an end for the calls it
 * had, then connects again.
 */
#include "bloc/voip/voip_line.h"

#include "app/app_deep_linking.h"
#include "bloc/voip/call_identity.h"
#include "models/json.h"
#include "repositories/authentication_repository.h"
#include "repositories/sip_ua_repository.h"
#include "services/helpers/timer_source.h"

#include <QStringDecoder>

#include <stdexcept>

namespace qv {

using namespace voip_internal;

VoIPLine::VoIPLine(Collaborators collaborators, Host host)
    : m_c(collaborators)
    , m_host(std::move(host))
{
    // These are used later without a null check, so a missing one is refused here. The
    // authentication repository is tested where it is used.
    if (!m_c.sipUa || !m_c.timers || !m_c.deepLinking || !m_host.isComplete())
        throw std::invalid_argument(
            "VoIPLine: the user agent, the timers, the links and the controller are required");
}

// Defined here because the header only forward-declares TimerHandle, and destroying the unique_ptr
// members needs the complete type.
VoIPLine::~VoIPLine() = default;

void VoIPLine::registrationReport(const SipRegistrationReport &report)
{
    log.d(m_host.owner,
        QStringLiteral("registrationStateChanged: state:%1 cause:%2 %3")
            .arg(toLogString(report.state))
            .arg(report.statusCode)
            .arg(withoutControlCharacters(report.reason)));
    if (m_host.isClosed()) {
        log.w(m_host.owner,
            QStringLiteral("registrationStateChanged: ignore sipua event due to bloc is closed"));
        return;
    }
    // Success drops the pending retry. Any other state is published as failed before the status
    // code decides between sign-out and retry.
    if (report.state == SipRegistrationState::registered) {
        m_registrationRetry.reset();
        m_host.raise(TransportRegistrationStatusChangedEvent { KamailioRegistrationStatus::registered });
        return;
    }
    m_host.raise(TransportRegistrationStatusChangedEvent { KamailioRegistrationStatus::failed });
    if (report.statusCode == 409) {
        // Another device holds the registration: the agent is signed out, nothing is retried.
        m_registrationRetry.reset();
        if (m_c.authentication) {
            // The repository is passed as a parameter, not captured: the lambda object is gone
            // after this statement, while the coroutine's frame keeps its own copy of the
            // parameters across the suspension.
            m_host.runDetached(
                [](AuthenticationRepository *authentication) -> QCoro::Task<> {
                    co_await authentication->logout(LogoutInitiator::sipConflict);
                }(m_c.authentication),
                QStringLiteral("registrationStateChanged: logout"));
        }
        return;
    }
    // The callback tests this weak pointer before it touches a member, since the line may have
    // been destroyed by then. Assigning the handle replaces the previous one, so failures at 0 s
    // and 20 s lead to one retry, at 80 s.
    const std::weak_ptr<int> alive = m_alive;
    m_registrationRetry = m_c.timers->singleShot(registrationRetryDelay, [this, alive] {
        if (alive.expired())
            return;
        // The registration may have recovered during the wait, and reconnecting then would hang up
        // running calls for nothing.
        if (!m_host.isClosed() && !m_c.sipUa->isRegistered()) {
            log.d(m_host.owner,
                QStringLiteral(
                    "registrationStateChanged:_conflictRegistrationTimer: add ReconnectVoIPEvent"));
            m_host.raise(ReconnectVoIPEvent {});
        } else {
            log.d(m_host.owner,
                QStringLiteral(
                    "registrationStateChanged:_conflictRegistrationTimer: skip ReconnectVoIPEvent"));
        }
    });
}

void VoIPLine::transportReport(const SipTransportReport &report)
{
    log.d(m_host.owner,
        QStringLiteral("transportStateChanged:state:%1, cause:%2")
            .arg(toLogString(report.state), withoutControlCharacters(report.reason)));
    if (m_host.isClosed()) {
        log.w(
            m_host.owner, QStringLiteral("transportStateChanged: ignore sipua event due to bloc is closed"));
        return;
    }
    switch (report.state) {
    case SipTransportState::connected:
        m_host.raise(TransportConnectedEvent {});
        break;
    case SipTransportState::disconnected:
        // A disconnection this side made (stop, reconnection) changes nothing.
        if (!report.closedByUs)
            m_host.raise(TransportDisconnectedEvent {});
        break;
    case SipTransportState::connecting:
        m_host.raise(TransportConnectingEvent {});
        break;
    }
}

void VoIPLine::transportConnecting(Out out)
{
    // A connection attempt leaves the transport-loss timer running; it takes an established
    // connection to drop it.
    log.d(m_host.owner, QStringLiteral("_transportConnectingEvent"));
    VoIPState next = m_host.state();
    next.kamailioTransportStatus = KamailioTransportStatus::connecting;
    out(next);
}

void VoIPLine::transportConnected(Out out)
{
    log.d(m_host.owner, QStringLiteral("_transportConnectedEvent"));
    VoIPState next = m_host.state();
    next.kamailioTransportStatus = KamailioTransportStatus::connected;
    out(next);
    // The transport is back within the grace, so the listed calls are kept.
    m_transportLoss.reset();
    if (m_firstTransportConnectionSeen)
        return;
    m_firstTransportConnectionSeen = true;
    // The application was started through a call link: the call goes out once the line is
    // up, once for the run (the URL-scheme service keeps the number; the controller of a
    // later sign-in must not dial it again).
    static bool startUpLinkCalled = false;
    if (startUpLinkCalled)
        return;
    // The flag is set only once a number was found, so without one a later line in the same run
    // asks again at its first connection.
    if (const std::optional<QString> number = m_c.deepLinking->getInitialNumber()) {
        startUpLinkCalled = true;
        m_host.raise(CallTheNumberVoipEvent { *number, QString(), ExtendedCallTypes::outgoing });
    }
}

void VoIPLine::transportDisconnected(Out out)
{
    log.d(m_host.owner, QStringLiteral("_transportDisconnectedEvent"));
    VoIPState next = m_host.state();
    next.kamailioTransportStatus = KamailioTransportStatus::disconnected;
    out(next);
    // Without listed calls there is nothing to end, so no timer is armed.
    if (next.calls.isEmpty())
        return;
    const std::weak_ptr<int> alive = m_alive;
    // Calls survive a short loss: back after 4 s they go on, still gone after 10 s they are all
    // ended. A further disconnection with calls listed starts the 10 s anew.
    m_transportLoss = m_c.timers->singleShot(transportLossGrace, [this, alive] {
        if (alive.expired() || m_host.isClosed())
            return;
        log.d(m_host.owner,
            QStringLiteral(
                "EndAllCallsVoIPEvent from _activeCallReconnectionTimer in _transportDisconnectedEvent"));
        m_host.raise(EndAllCallsVoIPEvent {});
    });
}

// Publishes the status only; the retry and the sign-out were already settled in
// registrationReport().
void VoIPLine::registrationStatusChanged(TransportRegistrationStatusChangedEvent event, Out out)
{
    log.d(m_host.owner,
        QStringLiteral("_transportRegistrationStatusChangedEvent status: ") + enumName(event.status));
    VoIPState next = m_host.state();
    next.kamailioRegistrationStatus = event.status;
    out(next);
}

QCoro::Task<> VoIPLine::reconnect(Out out)
{
    log.d(m_host.owner, QStringLiteral("_reconnectVoIPEvent"));
    // This reconnection takes the place of the pending retry, which would otherwise restart the
    // line a second time.
    m_registrationRetry.reset();
    // The calls of the old agent end with it (its stop hangs them up): they leave the list
    // as ended calls, with their history refresh, instead of staying there dead.
    const CallList stranded = m_host.state().calls;
    // The list above is copied before this suspension because the state can change while the agent
    // stops. If the emitter is done afterwards, neither the end events nor the new connection
    // follow.
    co_await m_c.sipUa->dispose(m_c.listener);
    if (out.isDone())
        co_return;
    for (const ExtendedCall &call : stranded)
        m_host.raise(EndCallVoIPEvent { call.callId(), call.number(), false });
    // A connect that throws is reported through the host instead of leaving the handler as an
    // exception.
    try {
        m_c.sipUa->connect(m_c.listener);
    } catch (...) {
        m_host.reportFailure(QStringLiteral("_reconnectVoIPEvent"), std::current_exception());
    }
}

void VoIPLine::message(const SipIncomingMessage &message)
{
    log.d(m_host.owner, QStringLiteral("onNewMessage: msg: from:") + withoutControlCharacters(message.from));
    if (message.body.trimmed().isEmpty()) {
        log.d(m_host.owner, QStringLiteral("onNewMessage: empty body"));
        return;
    }
    log.d(m_host.owner,
        QStringLiteral("onNewMessage: raw body: ")
            + withoutControlCharacters(QString::fromUtf8(message.body)));
    // Whatever fails below, be it the JSON, the Base64 or the UTF-8, is logged and the message
    // dropped, so no exception reaches the caller.
    try {
        // The body holds bare members without the outer braces, so they are added first:
        // "scheme":"QUJD" parses as {"scheme":"QUJD"}, and its value decodes to ABC.
        const Json json = Json::parse("{" + message.body.toStdString() + "}");
        if (!json.is_object() || !json.contains("scheme") || json["scheme"].is_null()
            || (json["scheme"].is_string() && json["scheme"].get<std::string>().empty())) {
            log.d(m_host.owner, QStringLiteral("onNewMessage: no scheme field found"));
            return;
        }
        const std::string encoded = json["scheme"].get<std::string>(); // throws for another type
        // Without the abort option Qt skips invalid characters and would return a damaged text as
        // if it were valid.
        const auto decoded = QByteArray::fromBase64Encoding(
            QByteArray::fromStdString(encoded), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw std::runtime_error("scheme is not Base64");
        // Stateless decoding takes the bytes as one complete text, so a sequence cut off at the
        // end counts as an error.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(*decoded);
        if (utf8.hasError())
            throw std::runtime_error("scheme is not UTF-8");
        const QString scheme = withoutControlCharacters(text, true);
        log.d(m_host.owner, QStringLiteral("onNewMessage: decoded scheme: ") + scheme);
        const CallList calls = m_host.state().calls;
        if (calls.isEmpty()) {
            log.d(m_host.owner, QStringLiteral("onNewMessage: no active calls, ignoring scheme message"));
            return;
        }
        if (m_host.isClosed())
            return;
        // No call id is read from the message, so the scheme goes to the last call in the list,
        // where new calls are added.
        m_host.raise(SetForwardingSchemeToCallVoIPEvent { calls.last().callId(), scheme });
    } catch (...) {
        log.e(m_host.owner, QStringLiteral("onNewMessage: error parsing message"),
            LogError::withStack(std::current_exception()));
    }
}

void VoIPLine::setForwardingScheme(const SetForwardingSchemeToCallVoIPEvent &event, Out out)
{
    log.d(m_host.owner,
        QStringLiteral("_setForwardingSchemeToCallVoIPEvent: callId: %1, forwardingScheme: %2")
            .arg(event.callId, event.forwardingScheme));
    VoIPState next = m_host.state();
    // The call may have left the list between the raising of the event and its handling; nothing
    // is emitted then.
    const ExtendedCall *call = next.calls.find(event.callId);
    if (!call)
        return;
    // The changed record is built before the list is replaced, because the found pointer refers to
    // an entry of the old list.
    const ExtendedCall copy
        = call->copyWith({ .forwardingScheme = valueOf<QString>(event.forwardingScheme) });
    next.calls = next.calls.with(copy);
    // The active call is a separate copy of the list's record, so both must change together or
    // they would disagree about the scheme.
    if (next.activeCall && next.activeCall->callId() == event.callId)
        next.activeCall = copy;
    out(next);
}

void VoIPLine::stop()
{
    m_registrationRetry.reset();
    m_transportLoss.reset();
}

bool VoIPLine::isRegistrationRetryPending() const
{
    // The handle can outlast its shot, so having one is not enough: it must also still be active.
    return m_registrationRetry && m_registrationRetry->isActive();
}

bool VoIPLine::isTransportLossTimerPending() const
{
    return m_transportLoss && m_transportLoss->isActive();
}

} // namespace qv
