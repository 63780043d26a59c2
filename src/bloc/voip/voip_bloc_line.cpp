// The SIP line: transport and registration, the retry after a failed registration, the
// sign-out on a registration conflict, the grace after a lost transport, reconnection, and
// the forwarding scheme the server sends in a SIP MESSAGE.

#include "app/app_deep_linking.h"
#include "bloc/voip/call_identity.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/authentication_repository.h"
#include "services/helpers/timer_source.h"

#include <QStringDecoder>

#include <stdexcept>

namespace qv {

using namespace voip_internal;

// Turns a report of the user agent into events; the state itself is written by
// onRegistrationStatusChanged. Any state other than registered counts as failed. After a failure
// there are two ways on: 409 signs the agent out, and any other code starts a delayed
// reconnection.
void VoIPBloc::registrationStateChanged(const SipRegistrationReport &report)
{
    log.d(this,
        QStringLiteral("registrationStateChanged: state:%1 cause:%2 %3")
            .arg(toLogString(report.state))
            .arg(report.statusCode)
            .arg(withoutControlCharacters(report.reason)));
    // Checked before anything else, so a late report neither queues an event nor starts a timer on
    // a closed controller.
    if (isClosed()) {
        log.w(this, QStringLiteral("registrationStateChanged: ignore sipua event due to bloc is closed"));
        return;
    }
    if (report.state == SipRegistrationState::registered) {
        m_registrationRetry.reset();
        add(TransportRegistrationStatusChangedEvent { KamailioRegistrationStatus::registered });
        return;
    }
    add(TransportRegistrationStatusChangedEvent { KamailioRegistrationStatus::failed });
    if (report.statusCode == 409) {
        // Another device holds the registration: the agent is signed out, nothing is retried.
        m_registrationRetry.reset();
        if (m_c.authentication) {
            // The pointer is a coroutine parameter and not a capture, because the lambda object is
            // gone before logout finishes.
            runDetached(
                [](AuthenticationRepository *authentication) -> QCoro::Task<> {
                    co_await authentication->logout(LogoutInitiator::sipConflict);
                }(m_c.authentication),
                QStringLiteral("registrationStateChanged: logout"));
        }
        return;
    }
    QPointer<VoIPBloc> self(this);
    // The handle is kept in a single member, so a further failure replaces the earlier retry
    // instead of adding a second one. A successful registration, a 409 and onReconnect all drop
    // it.
    m_registrationRetry = m_env.timers->singleShot(registrationRetryDelay, [self] {
        if (!self)
            return;
        // The conditions are tested again when the timer fires, since the controller may have
        // closed or the line may have registered during the delay.
        if (!self->isClosed() && !self->m_c.sipUa->isRegistered()) {
            log.d(self.data(),
                QStringLiteral(
                    "registrationStateChanged:_conflictRegistrationTimer: add ReconnectVoIPEvent"));
            self->add(ReconnectVoIPEvent {});
        } else {
            log.d(self.data(),
                QStringLiteral(
                    "registrationStateChanged:_conflictRegistrationTimer: skip ReconnectVoIPEvent"));
        }
    });
}

// Only queues events; the handlers below change the state. A disconnection reported with
// closedByUs is left out, so it does not start the grace timer in onTransportDisconnected.
void VoIPBloc::transportStateChanged(const SipTransportReport &report)
{
    log.d(this,
        QStringLiteral("transportStateChanged:state:%1, cause:%2")
            .arg(toLogString(report.state), withoutControlCharacters(report.reason)));
    if (isClosed()) {
        log.w(this, QStringLiteral("transportStateChanged: ignore sipua event due to bloc is closed"));
        return;
    }
    switch (report.state) {
    case SipTransportState::connected:
        add(TransportConnectedEvent {});
        break;
    case SipTransportState::disconnected:
        // A disconnection this side made (stop, reconnection) changes nothing.
        if (!report.closedByUs)
            add(TransportDisconnectedEvent {});
        break;
    case SipTransportState::connecting:
        add(TransportConnectingEvent {});
        break;
    }
}

// Leaves the grace timer alone: an attempt to connect does not extend the time the calls have
// left, only a finished connection does away with it.
void VoIPBloc::onTransportConnecting(TransportConnectingEvent, Out out)
{
    log.d(this, QStringLiteral("_transportConnectingEvent"));
    VoIPState next = state();
    next.kamailioTransportStatus = KamailioTransportStatus::connecting;
    out(next);
}

void VoIPBloc::onTransportConnected(TransportConnectedEvent, Out out)
{
    log.d(this, QStringLiteral("_transportConnectedEvent"));
    VoIPState next = state();
    next.kamailioTransportStatus = KamailioTransportStatus::connected;
    out(next);
    // The transport came back within the grace, so the pending end of all calls is dropped.
    m_transportLoss.reset();
    // Two guards work together: this member limits the link check to the first connection of one
    // controller, while the static flag below holds for the whole process and so also covers later
    // controllers.
    if (m_firstTransportConnectionSeen)
        return;
    m_firstTransportConnectionSeen = true;
    // The application was started through a call link: the call goes out once the line is
    // up, once for the run (the URL-scheme service keeps the number; the controller of a
    // later sign-in must not dial it again).
    static bool startUpLinkCalled = false;
    if (startUpLinkCalled)
        return;
    if (const std::optional<QString> number = m_env.deepLinking->getInitialNumber()) {
        // Set only when there was a number. If the application started without one, the first
        // connection of a later controller asks again.
        startUpLinkCalled = true;
        add(CallTheNumberVoipEvent { *number, QString(), ExtendedCallTypes::outgoing });
    }
}

void VoIPBloc::onTransportDisconnected(TransportDisconnectedEvent, Out out)
{
    log.d(this, QStringLiteral("_transportDisconnectedEvent"));
    VoIPState next = state();
    next.kamailioTransportStatus = KamailioTransportStatus::disconnected;
    out(next);
    // Without calls there is nothing to end, so no timer is started.
    if (next.calls.isEmpty())
        return;
    QPointer<VoIPBloc> self(this);
    // Example: with a grace of G ms, a connection after G - 1 ms drops the timer and the calls
    // stay. If none comes, EndAllCallsVoIPEvent is queued after G ms. The QPointer covers a
    // controller deleted in the meantime.
    m_transportLoss = m_env.timers->singleShot(transportLossGrace, [self] {
        if (!self || self->isClosed())
            return;
        log.d(self.data(),
            QStringLiteral(
                "EndAllCallsVoIPEvent from _activeCallReconnectionTimer in _transportDisconnectedEvent"));
        self->add(EndAllCallsVoIPEvent {});
    });
}

void VoIPBloc::onRegistrationStatusChanged(TransportRegistrationStatusChangedEvent event, Out out)
{
    log.d(this, QStringLiteral("_transportRegistrationStatusChangedEvent status: ") + enumName(event.status));
    VoIPState next = state();
    next.kamailioRegistrationStatus = event.status;
    out(next);
}

QCoro::Task<> VoIPBloc::onReconnect(ReconnectVoIPEvent, Out out)
{
    log.d(this, QStringLiteral("_reconnectVoIPEvent"));
    // A retry still pending would otherwise queue a second reconnection on top of this one.
    m_registrationRetry.reset();
    // The calls of the old agent end with it (its stop hangs them up): they leave the list
    // as ended calls, with their history refresh, instead of staying there dead.
    const CallList stranded = state().calls;
    // The old agent has to be finished before connect() is called below, hence the wait. The list
    // of calls is copied before it because the state may change meanwhile.
    co_await m_c.sipUa->dispose(this);
    if (out.isDone())
        co_return;
    for (const ExtendedCall &call : stranded)
        add(EndCallVoIPEvent { call.callId(), call.number(), false });
    try {
        m_c.sipUa->connect(this);
    } catch (...) {
        reportFailure(QStringLiteral("_reconnectVoIPEvent"), std::current_exception());
    }
}

void VoIPBloc::onNewMessage(const SipIncomingMessage &message)
{
    log.d(this, QStringLiteral("onNewMessage: msg: from:") + withoutControlCharacters(message.from));
    if (message.body.trimmed().isEmpty()) {
        log.d(this, QStringLiteral("onNewMessage: empty body"));
        return;
    }
    log.d(this,
        QStringLiteral("onNewMessage: raw body: ")
            + withoutControlCharacters(QString::fromUtf8(message.body)));
    try {
        // The body holds JSON members without the outer braces, which are added here. For example,
        // "scheme":"U2FsZXM=" becomes a complete object whose value decodes to Sales. A body that
        // already has its own braces fails to parse and ends in the catch block.
        const Json json = Json::parse("{" + message.body.toStdString() + "}");
        // A missing, null or empty scheme is a normal case and only gets a log line. A value of
        // another type, such as a number, passes this test and throws at get below.
        if (!json.is_object() || !json.contains("scheme") || json["scheme"].is_null()
            || (json["scheme"].is_string() && json["scheme"].get<std::string>().empty())) {
            log.d(this, QStringLiteral("onNewMessage: no scheme field found"));
            return;
        }
        const std::string encoded = json["scheme"].get<std::string>(); // throws for another type
        // With the abort option a character outside the alphabet makes the whole decoding fail; by
        // default Qt would skip it and return altered data.
        const auto decoded = QByteArray::fromBase64Encoding(
            QByteArray::fromStdString(encoded), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw std::runtime_error("scheme is not Base64");
        // Stateless makes a sequence cut off at the end count as an error instead of being kept
        // for a next call.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() returns a lazy result, and the conversion to QString does the actual work. With
        // auto here, hasError() would be asked before anything was decoded.
        const QString text = utf8.decode(*decoded);
        if (utf8.hasError())
            throw std::runtime_error("scheme is not UTF-8");
        const QString scheme = withoutControlCharacters(text, true);
        log.d(this, QStringLiteral("onNewMessage: decoded scheme: ") + scheme);
        const CallList calls = state().calls;
        if (calls.isEmpty()) {
            log.d(this, QStringLiteral("onNewMessage: no active calls, ignoring scheme message"));
            return;
        }
        if (isClosed())
            return;
        // No call id is read from the message, so the scheme goes to the last call in the list.
        add(SetForwardingSchemeToCallVoIPEvent { calls.last().callId(), scheme });
    } catch (...) {
        log.e(this, QStringLiteral("onNewMessage: error parsing message"),
            LogError::withStack(std::current_exception()));
    }
}

void VoIPBloc::onSetForwardingScheme(SetForwardingSchemeToCallVoIPEvent event, Out out)
{
    log.d(this,
        QStringLiteral("_setForwardingSchemeToCallVoIPEvent: callId: %1, forwardingScheme: %2")
            .arg(event.callId, event.forwardingScheme));
    VoIPState next = state();
    const ExtendedCall *call = next.calls.find(event.callId);
    // The call may have ended between the message and this event; the scheme is then dropped.
    if (!call)
        return;
    const ExtendedCall copy
        = call->copyWith({ .forwardingScheme = valueOf<QString>(event.forwardingScheme) });
    next.calls = next.calls.with(copy);
    // activeCall is a separate copy, so it has to be replaced along with the entry in calls.
    if (next.activeCall && next.activeCall->callId() == event.callId)
        next.activeCall = copy;
    out(next);
}

} // namespace qv
