/*
 * Runs one SIP account over a WebSocket transport: it registers, places and accepts calls, and
 * exchanges MESSAGE requests. Outgoing requests go through sendRequest, which files a transaction
 * under Via branch and method; handleResponse finds it by that key, and finishTransaction ends it
 * and hands the final response to the callback. Timeouts and lost connections take the same path
 * as made-up 408 or 503 responses. Incoming requests pass handleRequest, which sends them to a
 * call in m_calls or to the out-of-dialog handlers. start must come before call and sendMessage,
 * which throw otherwise, and slots of the emitted signals may delete the agent, so several methods
 * recheck a QPointer to it.
 */
#include "sip/sip_user_agent_impl.h"

#include "app/app_logs.h"
#include "sip/sip_call_impl.h"
#include "sip/sip_call_log.h"
#include "sip/sip_digest.h"
#include "sip/sip_grammar.h"
#include "sip/sip_header_check.h"
#include "sip/sip_sdp.h"
#include "sip/sip_syntax.h"
#include "sip/sip_websocket_transport.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

namespace qv {

namespace {

constexpr std::chrono::seconds unregisterTimeout { 3 };
// Upper bound both for a Min-Expires accepted from a 423 answer and for the expiry used to plan
// the next refresh.
constexpr std::chrono::seconds maxRegistrationExpiry { 86400 };
constexpr std::chrono::seconds finishedCallLifetime { 60 };
constexpr std::chrono::milliseconds hangUpPollInterval { 10 };

QString fromBytes(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

// A Warning header (RFC 3261, 20.43) that tells the caller why its offer was refused.
QByteArray warningValue(const QString &text)
{
    QString quoted = text;
    // Backslashes are doubled before quotes are escaped; the other order would double the
    // backslashes that the quote step adds. The text a "b" comes out as 399 telvano "a \"b\"".
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return "399 telvano \"" + quoted.toUtf8() + '"';
}

// Works on the copy that goes to the log, so the bytes on the wire keep their credentials. Group 1
// holds the header name with its colon, so "Authorization: Digest ..." is logged as
// "Authorization: ***".
QByteArray maskCredentials(const QByteArray &data)
{
    static const QRegularExpression credentials(QStringLiteral("^((?:Proxy-)?Authorization\\s*:).*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    QString text = QString::fromUtf8(data);
    text.replace(credentials, QStringLiteral("\\1 ***"));
    return text.toUtf8();
}

} // namespace

SipUserAgentImpl::SipUserAgentImpl(MediaEngine &media, QObject *parent)
    : SipUserAgent(parent)
    , m_media(media)
    , m_transport(new SipWebSocketTransport(this))
{
    // Names under .invalid never resolve. The random host stands in the Via of each request and in
    // the default Contact, where grantedExpiry later uses it to recognise our own binding.
    m_viaHost = randomSipToken(12) + ".invalid";
    m_instanceTag = randomSipToken(8);
    m_refreshTimer.setSingleShot(true);
    // Single shot: each successful REGISTER arms it again with an interval taken from the granted
    // expiry. If the transport is down when it fires, nothing is sent, and the connected report in
    // onTransportState registers anew.
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        if (m_started && m_transport->isConnected())
            sendRegister(m_settings.registerExpires);
    });
    connect(m_transport, &SipWebSocketTransport::stateChanged, this, &SipUserAgentImpl::onTransportState);
    connect(
        m_transport, &SipWebSocketTransport::messageReceived, this, &SipUserAgentImpl::onTransportMessage);
}

SipUserAgentImpl::~SipUserAgentImpl()
{
    m_stopping = true;
    // Cut the transport's signals first, so that nothing arriving during teardown reaches a
    // half-destroyed agent.
    m_transport->disconnect(this);
    // Marking them done matters because others may still share a transaction: the timer callback
    // and finishTransaction both do nothing once done is set.
    for (auto &transaction : m_transactions)
        transaction->done = true;
    m_transactions.clear();
    for (auto &call : m_calls)
        delete call.data();
}

void SipUserAgentImpl::start(SipUserAgentSettings settings)
{
    // These values are written into header lines, where a line break would start a new header. All
    // checks run before any member changes, so a throw leaves the earlier settings and state as
    // they were.
    if (!isSafeHeaderValue(settings.sipUri) || !isSafeHeaderValue(settings.userAgent)
        || !isSafeHeaderValue(settings.displayName) || !isSafeHeaderValue(settings.authorizationUser)
        || !isSafeHeaderValue(settings.contactUri))
        throw std::invalid_argument("SIP settings hold a control character");
    if (!parseSipUri(settings.sipUri.toUtf8()))
        throw std::invalid_argument("SIP settings: the SIP URI is not readable");
    m_settings = std::move(settings);
    m_started = true;
    m_stopping = false;
    // One Call-ID serves all REGISTERs until the next start. Its CSeq counter in m_cseq then rises
    // across refreshes, which lets the registrar order them.
    m_registerCallId = randomSipToken(22);
    m_transport->open(QUrl(m_settings.webSocketUrl), m_settings.caCertificates,
        std::chrono::duration_cast<std::chrono::milliseconds>(m_settings.recoveryInterval));
}

QCoro::Task<> SipUserAgentImpl::stop()
{
    if (!m_started)
        co_return;
    QPointer<SipUserAgentImpl> self(this);
    // Loops over a copy, because terminate can lead to callStateChanged, and a slot that places a
    // call would append to m_calls during the loop. The entries are QPointers, so a call deleted
    // meanwhile reads as null.
    const auto calls = m_calls;
    for (const auto &call : calls) {
        if (call && !call->isFinished())
            call->terminate();
    }
    // Calls are terminated before this point, while the transport is still open to carry their
    // requests; the registration goes after them.
    if (m_registered && m_transport->isConnected())
        co_await unregister();
    if (!self)
        co_return;
    // m_stopping together with a cleared m_started is the pair that forwardReport and
    // setRegistration test to stay silent. The callbacks run by failAllTransactions still do their
    // work, but those two emit nothing. Both flags must therefore be set before the transactions
    // fail and the transport closes.
    m_stopping = true;
    m_started = false;
    m_refreshTimer.stop();
    failAllTransactions(408, "Stopped");
    m_transport->close();
    m_stopping = false;
}

QCoro::Task<> SipUserAgentImpl::unregister()
{
    // A refresh that fired during the wait would bind the contact again.
    m_refreshTimer.stop();
    if (!m_transport->isConnected()) {
        setRegistration(SipRegistrationState::unregistered, 0, QStringLiteral("not connected"));
        co_return;
    }
    QPointer<SipUserAgentImpl> self(this);
    // An expiry of 0 asks the registrar to remove the binding.
    sendRegister(std::chrono::seconds(0));
    // Keeps the transaction alive across the wait. A 401 or 407 does not end it, since
    // retryWithCredentials reuses the same object, so done becomes true only with the final
    // outcome.
    auto transaction = m_registerTransaction;
    if (transaction && !transaction->done)
        co_await qCoro(this, &SipUserAgent::registrationStateChanged, unregisterTimeout);
    // Reached with m_registered still set when no answer came within unregisterTimeout; the local
    // state is cleared all the same, so the caller does not wait on a silent server.
    if (self && m_registered)
        setRegistration(SipRegistrationState::unregistered, 0, QStringLiteral("unregistered"));
}

// Hangs up all calls and removes the registration within the given bound, then closes the
// transport. It differs from stop in that it waits for the calls' endings too, and reports those
// that could not be confirmed.
QCoro::Task<SipHangUpReport> SipUserAgentImpl::hangUpEverything(std::chrono::milliseconds bound)
{
    SipHangUpReport report;
    if (!m_started)
        co_return report;
    QPointer<SipUserAgentImpl> self(this);
    const QDeadlineTimer deadline(bound);
    // While this is set, new INVITEs are answered with 480 and a reconnect does not register
    // again, so neither can undo the work of this method.
    m_leaving = true;
    // Taken before the first terminate, since the connection can drop during the wait. It decides
    // below whether the calls could have been told at all.
    const bool connected = m_transport->isConnected();
    const auto calls = m_calls;
    // These pointers are only compared with entries of m_calls later and never dereferenced, so a
    // call deleted during the wait does no harm.
    QList<SipCallImpl *> live;
    for (const auto &call : calls) {
        if (call && !call->isFinished()) {
            live << call.data();
            call->terminate();
        }
    }
    // Terminating a call can run slots, and one of them may have deleted the agent.
    if (!self)
        co_return report;
    m_refreshTimer.stop();
    SipClientTransactionPtr unregistering;
    if (m_registered && connected) {
        sendRegister(std::chrono::seconds(0));
        unregistering = m_registerTransaction;
    }
    // Looked at every few milliseconds until the deadline: answers, the end of a CANCELled
    // call and the socket's writes all move it.
    while (!hangUpSettled(unregistering) && !deadline.hasExpired()) {
        co_await QCoro::sleepFor(hangUpPollInterval);
        if (!self)
            co_return report;
    }
    // Goes over m_calls as it stands after the wait. A call with nothing missing by its own
    // account is still listed if it was live at the start and there was no connection to tell the
    // other side.
    for (const auto &call : std::as_const(m_calls)) {
        if (!call)
            continue;
        QString missing = call->hangUpMissing();
        if (missing.isEmpty() && !connected && live.contains(call.data()))
            missing = QStringLiteral("not told: no connection to the server");
        if (!missing.isEmpty())
            report.callsNotEnded
                << QStringLiteral("%1 with %2: %3").arg(call->callId(), call->remoteUser(), missing);
    }
    report.registrationRemoved = !m_registered;
    m_stopping = true;
    m_started = false;
    failAllTransactions(408, "Stopped");
    m_transport->close();
    m_stopping = false;
    m_leaving = false;
    co_return report;
}

// True once nothing is left to wait for: the unregistering transaction is done or was never begun,
// no call has a hang-up pending, and the socket has written its buffer. The last check matters
// because close follows, and a request still in the buffer has not gone out. Without a connection
// the buffer is not waited for.
bool SipUserAgentImpl::hangUpSettled(const SipClientTransactionPtr &unregistering) const
{
    if (unregistering && !unregistering->done)
        return false;
    for (const auto &call : m_calls) {
        if (call && call->isHangUpPending())
            return false;
    }
    return !m_transport->isConnected() || m_transport->bytesToWrite() == 0;
}

bool SipUserAgentImpl::isConnected() const
{
    return m_transport->isConnected();
}

SipCall *SipUserAgentImpl::call(const QString &target, SipCallOptions options)
{
    if (!m_started)
        throw std::logic_error("SipUserAgent: not started");
    for (const auto &header : options.extraHeaders)
        requireSafeHeader(header.first, header.second);
    const QByteArray uri = targetUri(target);
    return placeCall(uri, std::move(options));
}

SipCallImpl *SipUserAgentImpl::placeCall(const QByteArray &uri, SipCallOptions options)
{
    // The call enters m_calls before it starts, so that responses and in-dialog requests can find
    // it from its first message on.
    auto *call = adopt(new SipCallImpl(this, uri, std::move(options)));
    call->startOutgoing();
    return call;
}

// The parameters are taken by value because the coroutine may outlive the caller's arguments. The
// result is the final status code, or 0 when the final status is 408 or 503, whether made here for
// a timeout or lost transport or received from the server.
QCoro::Task<int> SipUserAgentImpl::sendMessage(QString target, QByteArray contentType, QByteArray body)
{
    if (!m_started)
        throw std::logic_error("SipUserAgent: not started");
    requireSafeHeader("Content-Type", contentType);
    const QByteArray uri = targetUri(target);
    SipMessage request = SipMessage::request("MESSAGE", uri);
    const QByteArray callId = randomSipToken(22);
    request.addHeader("From", localNameAddr(randomSipToken(10)));
    request.addHeader("To", "<" + uri + ">");
    request.addHeader("Call-ID", callId);
    request.addHeader("CSeq", QByteArray::number(nextCSeq(callId)) + " MESSAGE");
    request.addHeader("Content-Type", contentType);
    request.body = body;
    QPointer<SipUserAgentImpl> self(this);
    auto waiter = std::make_unique<SipTransactionWaiter>();
    // The callback belongs to the transaction, which can outlive this coroutine and its waiter.
    // The guard turns a late response into a no-op.
    QPointer<SipTransactionWaiter> waiterGuard(waiter.get());
    auto transaction = sendRequest(request, [waiterGuard](const SipMessage &response) {
        if (response.statusCode >= 200 && waiterGuard) {
            waiterGuard->statusCode = response.statusCode;
            Q_EMIT waiterGuard->finished();
        }
    });
    // the transaction ends by its own timeout at the latest; the wait is bounded beyond it
    if (!transaction->done)
        co_await qCoro(
            waiter.get(), &SipTransactionWaiter::finished, m_transactionTimeout + std::chrono::seconds(1));
    // Each message has a Call-ID of its own, so its counter in m_cseq would otherwise stay behind
    // after every send.
    if (self)
        forgetCSeq(callId);
    const int status = waiter->statusCode;
    co_return status == 408 || status == 503 ? 0 : status;
}

QList<SipCall *> SipUserAgentImpl::calls() const
{
    QList<SipCall *> result;
    for (const auto &call : m_calls) {
        if (call && !call->isFinished())
            result << call.data();
    }
    return result;
}

SipCallImpl *SipUserAgentImpl::adopt(SipCallImpl *call)
{
    m_calls << call;
    return call;
}

void SipUserAgentImpl::forwardReport(SipCallImpl *call, const SipCallReport &report)
{
    // Silent only while the agent is shutting down, after both flags have been switched; call
    // endings during the earlier waits of stop and hangUpEverything are still reported.
    if (m_stopping && !m_started)
        return;
    Q_EMIT callStateChanged(call, report);
}

void SipUserAgentImpl::callFinished(SipCallImpl *call)
{
    forgetCSeq(call->callIdBytes());
    QPointer<SipCallImpl> guard(call);
    // The call stays in m_calls for finishedCallLifetime, so late messages such as a repeated 2xx
    // or a retransmitted INVITE can still be matched to it. calls() already leaves it out. Using
    // this as the timer's context drops the callback if the agent goes first.
    QTimer::singleShot(finishedCallLifetime, this, [this, guard] {
        if (!guard)
            return;
        m_calls.removeAll(guard);
        guard->deleteLater();
    });
}

SipCallImpl *SipUserAgentImpl::findCallByDialog(
    const QByteArray &callId, const QByteArray &localTag, const QByteArray &remoteTag) const
{
    for (const auto &call : m_calls) {
        if (call && call->matchesDialog(callId, localTag, remoteTag))
            return call.data();
    }
    return nullptr;
}

// --- addressing ---

QByteArray SipUserAgentImpl::aor() const
{
    return m_settings.sipUri.toUtf8();
}

QByteArray SipUserAgentImpl::contactUri() const
{
    QByteArray uri;
    if (!m_settings.contactUri.isEmpty()) {
        uri = m_settings.contactUri.toUtf8();
    } else {
        const auto parsed = parseSipUri(aor());
        // Without a configured contact the user part comes from the account's URI and the host is
        // the random one, giving for example sip:alice@<random>.invalid;transport=ws.
        uri = "sip:" + sipPercentEncode(parsed ? parsed->user : QByteArray("agent")) + "@" + m_viaHost
            + ";transport=ws";
    }
    // Parameters already in the URI win over configured ones of the same name. With ;transport=ws
    // present, a contactParams entry for transport is skipped, while a new name is appended.
    const int semicolon = int(uri.indexOf(';'));
    const SipParams present = semicolon < 0 ? SipParams() : parseSipParams(uri.mid(semicolon));
    for (const auto &param : m_settings.contactParams) {
        const QByteArray name = param.first.toUtf8();
        if (!sipParam(present, name.toLower()))
            uri += ";" + name + "=" + param.second.toUtf8();
    }
    return uri;
}

QByteArray SipUserAgentImpl::localNameAddr(const QByteArray &tag) const
{
    QByteArray value;
    if (!m_settings.displayName.isEmpty())
        value = quoteSipString(m_settings.displayName.toUtf8()) + " ";
    // The angle brackets keep parameters of the URI apart from those of the header, so the tag
    // added below belongs to the header.
    value += "<" + aor() + ">";
    if (!tag.isEmpty())
        value += ";tag=" + tag;
    return value;
}

QByteArray SipUserAgentImpl::targetUri(const QString &target) const
{
    return addressed(target, true);
}

QByteArray SipUserAgentImpl::referTargetUri(const QString &target) const
{
    return addressed(target, false);
}

QByteArray SipUserAgentImpl::addressed(const QString &target, bool withPort) const
{
    QByteArray text = target.trimmed().toUtf8();
    // The text later stands between angle brackets in headers such as To, so brackets, quotes and
    // spaces inside it would break the header apart.
    if (text.isEmpty() || !isSafeHeaderValue(text) || text.contains('<') || text.contains('>')
        || text.contains(' ') || text.contains('"'))
        throw std::invalid_argument("SIP target is not usable");
    if (text.startsWith("sip:") || text.startsWith("sips:")) {
        if (!parseSipUri(text))
            throw std::invalid_argument("SIP target is not a SIP URI");
        return text;
    }
    const auto own = parseSipUri(aor());
    QByteArray domain = own ? own->host : QByteArray("localhost");
    if (withPort && own && own->port)
        domain += ":" + QByteArray::number(own->port);
    return "sip:" + sipPercentEncode(text) + "@" + domain;
}

bool SipUserAgentImpl::isOwnDomain(const SipUri &uri) const
{
    const auto own = parseSipUri(aor());
    if (!own || uri.host.compare(own->host, Qt::CaseInsensitive) != 0)
        return false;
    // A maddr parameter redirects the request to another host whatever the host part says, so the
    // URI counts as ours only if maddr is absent or names the same host.
    const auto maddr = uri.param("maddr");
    return !maddr || maddr->compare(own->host, Qt::CaseInsensitive) == 0;
}

QByteArray SipUserAgentImpl::allowHeader() const
{
    return "INVITE, ACK, CANCEL, BYE, OPTIONS, MESSAGE, REFER, NOTIFY";
}

quint32 SipUserAgentImpl::nextCSeq(const QByteArray &callId)
{
    // One counter per Call-ID, starting at 1. Retries with credentials draw from it as well, so
    // the numbers within one Call-ID keep rising.
    auto it = m_cseq.find(callId);
    if (it == m_cseq.end())
        it = m_cseq.insert(callId, 0);
    return ++it.value();
}

// --- sending ---

QByteArray SipUserAgentImpl::transactionKey(const QByteArray &branch, const QByteArray &method)
{
    // An ACK is filed under INVITE because it belongs to the INVITE's transaction. The method is
    // part of the key because a CANCEL carries the same branch as the INVITE it cancels.
    return branch + ' ' + (method == "ACK" ? QByteArray("INVITE") : method);
}

// Gives the request a fresh branch, files it and sends it. The returned transaction is not
// finished by a missing connection before the caller has it: that failure is delivered from the
// event loop. onResponse sees provisional responses and then one final response, real or made
// here.
SipClientTransactionPtr SipUserAgentImpl::sendRequest(
    SipMessage request, std::function<void(const SipMessage &)> onResponse)
{
    const QByteArray branch = "z9hG4bK" + randomSipToken(16);
    request.removeHeader("Via");
    request.headers.prepend({ "Via",
        "SIP/2.0/" + m_transport->viaTransport() + " " + m_viaHost + ";branch=" + branch + ";rport" });
    if (!request.hasHeader("Max-Forwards"))
        request.addHeader("Max-Forwards", "70");
    if (!request.hasHeader("User-Agent") && !m_settings.userAgent.isEmpty())
        request.addHeader("User-Agent", m_settings.userAgent.toUtf8());

    auto transaction = std::make_shared<SipClientTransaction>();
    transaction->request = request;
    transaction->onResponse = std::move(onResponse);
    transaction->timer = std::make_unique<QTimer>();
    transaction->timer->setSingleShot(true);
    const QByteArray key = transactionKey(branch, request.method);
    // The timer is owned by the transaction, so a strong reference in its own callback would form
    // a cycle and keep the transaction alive for good.
    std::weak_ptr<SipClientTransaction> weak = transaction;
    QObject::connect(transaction->timer.get(), &QTimer::timeout, this, [this, weak] {
        auto current = weak.lock();
        if (!current || current->done)
            return;
        // The key is worked out again from the current request, because retryWithCredentials may
        // have given the transaction a new branch since this callback was connected.
        const QByteArray currentKey
            = transactionKey(current->request.topViaBranch(), current->request.method);
        SipMessage timeout = makeResponse(current->request, 408, {}, "Request Timeout");
        finishTransaction(currentKey, timeout);
    });
    m_transactions.insert(key, transaction);
    if (!m_transport->isConnected()) {
        // answered at once, after the caller has kept the transaction
        QTimer::singleShot(0, this, [this, weak, key] {
            auto current = weak.lock();
            if (current && !current->done)
                finishTransaction(key, makeResponse(current->request, 503, {}, "Transport Error"));
        });
        return transaction;
    }
    transaction->timer->start(m_transactionTimeout);
    sendRaw(request);
    return transaction;
}

SipMessage SipUserAgentImpl::sendAck(SipMessage ack)
{
    // An ACK that already has a Via keeps its branch. The completed message is returned so that
    // the caller can send the very same ACK again when a 2xx is repeated.
    if (!ack.hasHeader("Via"))
        ack.headers.prepend({ "Via",
            "SIP/2.0/" + m_transport->viaTransport() + " " + m_viaHost + ";branch=z9hG4bK"
                + randomSipToken(16) + ";rport" });
    if (!ack.hasHeader("Max-Forwards"))
        ack.addHeader("Max-Forwards", "70");
    sendRaw(ack);
    return ack;
}

void SipUserAgentImpl::sendResponse(const SipMessage &response)
{
    sendRaw(response);
}

void SipUserAgentImpl::sendRaw(const SipMessage &message)
{
    const QByteArray data = message.serialize();
    trace("send", data);
    if (!m_transport->send(data) && m_trace)
        log.d(this, QStringLiteral("send: transport not connected"));
}

void SipUserAgentImpl::trace(const char *direction, const QByteArray &data) const
{
    if (m_trace)
        log.d(
            this, QStringLiteral("%1:\n%2").arg(QLatin1String(direction), fromBytes(maskCredentials(data))));
}

SipMessage SipUserAgentImpl::makeResponse(
    const SipMessage &request, int statusCode, const QByteArray &toTag, const QByteArray &reason) const
{
    SipMessage response = SipMessage::response(statusCode, reason);
    // All Via headers are copied in their order, since the response travels back along them hop by
    // hop.
    for (const auto &header : request.headers) {
        if (sameHeaderName(header.first, "Via"))
            response.addHeader("Via", header.second);
    }
    response.addHeader("From", request.header("From"));
    QByteArray to = request.header("To");
    // A tag the peer already sent in To identifies the dialog and is left alone; ours is added
    // only when the request came without one.
    if (!toTag.isEmpty() && request.toTag().isEmpty())
        to += ";tag=" + toTag;
    response.addHeader("To", to);
    response.addHeader("Call-ID", request.header("Call-ID"));
    response.addHeader("CSeq", request.header("CSeq"));
    return response;
}

void SipUserAgentImpl::finishTransaction(const QByteArray &key, const SipMessage &response)
{
    // Taken out of the map before the callback runs, so the callback may send new requests freely.
    // This local reference also keeps the transaction alive when the callback replaces
    // m_registerTransaction, as the 423 retry does.
    auto transaction = m_transactions.take(key);
    if (!transaction || transaction->done)
        return;
    transaction->done = true;
    transaction->finalStatus = response.statusCode;
    transaction->finalReason = response.reason;
    transaction->timer->stop();
    if (transaction->onResponse)
        transaction->onResponse(response);
}

void SipUserAgentImpl::failAllTransactions(int statusCode, const QByteArray &reason)
{
    // Works on a snapshot of the keys, because each finish removes an entry and its callback may
    // remove or add others. A key that has vanished yields null and is skipped; transactions added
    // meanwhile are not failed here.
    const auto keys = m_transactions.keys();
    for (const auto &key : keys) {
        auto transaction = m_transactions.value(key);
        if (transaction)
            finishTransaction(key, makeResponse(transaction->request, statusCode, {}, reason));
    }
}

// --- receiving ---

void SipUserAgentImpl::onTransportMessage(const QByteArray &data)
{
    trace("received", data);
    // keep-alive CRLF
    if (data.trimmed().isEmpty())
        return;
    SipParseResult parsed = parseSipMessage(data);
    if (!parsed.message) {
        if (parsed.looksLikeRequest && parsed.partial) {
            const SipMessage &partial = *parsed.partial;
            // An error response can only be built when the headers that makeResponse copies are
            // there. An ACK never gets a response, so a broken one is just dropped.
            if (partial.method != "ACK" && partial.hasHeader("Via") && partial.hasHeader("From")
                && partial.hasHeader("To") && partial.hasHeader("Call-ID") && partial.hasHeader("CSeq")) {
                const int status = parsed.statusCode;
                if (m_trace)
                    log.w(this,
                        QStringLiteral("malformed request answered %1: %2")
                            .arg(status)
                            .arg(fromBytes(parsed.error)));
                sendResponse(makeResponse(
                    partial, status, randomSipToken(10), sipReasonPhrase(status) + " - " + parsed.error));
                return;
            }
        }
        // outside input: written only with the SIP log on, so a peer cannot flood the log
        if (m_trace)
            log.w(this, QStringLiteral("malformed message dropped: %1").arg(fromBytes(parsed.error)));
        return;
    }
    if (parsed.message->isRequest)
        handleRequest(*parsed.message);
    else
        handleResponse(*parsed.message);
}

void SipUserAgentImpl::handleResponse(const SipMessage &response)
{
    // The method comes from CSeq, as a response has none of its own; this rebuilds the key under
    // which sendRequest filed the request.
    const QByteArray key = transactionKey(response.topViaBranch(), response.cseqMethod());
    auto transaction = m_transactions.value(key);
    if (!transaction || transaction->done) {
        // a 2xx that no transaction takes any more (a retransmission, or the answer of a
        // second branch of a forked INVITE) is acknowledged by the call that sent that
        // INVITE (RFC 3261 13.2.2.4); any other response is stray and changes nothing
        if (response.cseqMethod() == "INVITE" && response.statusCode >= 200 && response.statusCode < 300) {
            for (const auto &call : m_calls) {
                if (call && call->takeLateInviteAnswer(response))
                    return;
            }
        }
        if (m_trace)
            log.d(this, QStringLiteral("stray response dropped: %1").arg(response.statusCode));
        return;
    }
    transaction->answered = true;
    if (response.statusCode < 200) {
        transaction->provisional = true;
        // Ringing may last far longer than the normal transaction timeout. Each provisional
        // response restarts the three minutes; other methods keep their first deadline.
        if (transaction->request.method == "INVITE") {
            // a proxy answers for the callee: the caller cancels when it wants to stop
            transaction->timer->start(std::chrono::minutes(3));
        }
        if (transaction->onResponse)
            transaction->onResponse(response);
        return;
    }
    // This must come before the retry below, which replaces transaction->request. The ACK needs
    // the rejected INVITE's own Via, with its branch, and its CSeq number, while To is taken from
    // the response because it carries the tag of the answering side.
    if (transaction->request.method == "INVITE" && response.statusCode >= 300) {
        // the transaction acknowledges error answers itself (RFC 3261 17.1.1.3)
        SipMessage ack = SipMessage::request("ACK", transaction->request.requestUri);
        ack.addHeader("Via", transaction->request.header("Via"));
        for (const auto &header : transaction->request.headers) {
            if (sameHeaderName(header.first, "Route"))
                ack.addHeader("Route", header.second);
        }
        ack.addHeader("From", transaction->request.header("From"));
        ack.addHeader("To", response.header("To"));
        ack.addHeader("Call-ID", transaction->request.header("Call-ID"));
        ack.addHeader("CSeq", QByteArray::number(transaction->request.cseq()) + " ACK");
        ack.addHeader("Max-Forwards", "70");
        sendRaw(ack);
    }
    // When the retry is under way, the challenge is not passed to onResponse; the caller sees only
    // the outcome of the repeated request.
    if ((response.statusCode == 401 || response.statusCode == 407)
        && retryWithCredentials(key, transaction, response))
        return;
    finishTransaction(key, response);
}

// Repeats a challenged request within the same transaction object, so holders of the pointer and
// the callback carry over. The first challenge is answered, the second only if marked stale, and a
// third is refused. False means nothing was sent and the 401 or 407 becomes the final response.
bool SipUserAgentImpl::retryWithCredentials(
    const QByteArray &key, const SipClientTransactionPtr &transaction, const SipMessage &response)
{
    if (transaction->authAttempts >= 2)
        return false;
    const bool proxy = response.statusCode == 407;
    const auto challenge
        = parseSipDigestChallenge(response.header(proxy ? "Proxy-Authenticate" : "WWW-Authenticate"));
    if (!challenge)
        return false;
    // a second challenge is only answered when the server says the nonce went stale
    if (transaction->authAttempts == 1 && !challenge->stale)
        return false;
    ++transaction->authAttempts;
    SipMessage request = transaction->request;
    const QByteArray callId = request.callId();
    request.setHeader("CSeq", QByteArray::number(nextCSeq(callId)) + " " + request.method);
    // On a retry after a stale nonce the request still carries the old credentials, which must not
    // go out beside the new ones.
    request.removeHeader(proxy ? "Proxy-Authorization" : "Authorization");
    const QByteArray user = m_settings.authorizationUser.toUtf8();
    request.addHeader(proxy ? "Proxy-Authorization" : "Authorization",
        sipDigestAuthorization(*challenge, user, m_settings.password.toUtf8(), request.method,
            request.requestUri, 1, randomSipToken(12)));
    // The repeated request is a new transaction for the server and needs its own branch; with the
    // old one it would look like a retransmission.
    const QByteArray branch = "z9hG4bK" + randomSipToken(16);
    request.removeHeader("Via");
    request.headers.prepend({ "Via",
        "SIP/2.0/" + m_transport->viaTransport() + " " + m_viaHost + ";branch=" + branch + ";rport" });
    // Moves the transaction to its new key. A repeated challenge for the old branch then finds
    // nothing and is dropped as stray.
    m_transactions.remove(key);
    transaction->request = request;
    transaction->provisional = false;
    m_transactions.insert(transactionKey(branch, request.method), transaction);
    transaction->timer->start(m_transactionTimeout);
    sendRaw(request);
    return true;
}

// Returns true when the request has been answered here and must not be handled further. An ACK is
// let through in any case, and a CANCEL once its URI scheme has passed.
bool SipUserAgentImpl::refuseUnsupported(const SipMessage &request)
{
    // RFC 3261 8.2.2.1 and 8.2.2.3; an ACK is never answered
    if (request.method == "ACK")
        return false;
    if (!hasSipScheme(request.requestUri)) {
        sendResponse(makeResponse(request, 416, randomSipToken(10)));
        return true;
    }
    if (request.method == "CANCEL")
        return false; // its Require is ignored
    QList<QByteArray> unsupported;
    for (const QByteArray &option : request.headerValues("Require")) {
        // Only replaces is supported. A request that requires 100rel is answered 420 with
        // Unsupported: 100rel, each option being named once.
        if (option.compare("replaces", Qt::CaseInsensitive) != 0 && !unsupported.contains(option))
            unsupported << option;
    }
    if (unsupported.isEmpty())
        return false;
    SipMessage response = makeResponse(request, 420, randomSipToken(10));
    response.addHeader("Unsupported", unsupported.join(", "));
    sendResponse(response);
    return true;
}

void SipUserAgentImpl::handleRequest(const SipMessage &request)
{
    if (!m_started)
        return;
    if (refuseUnsupported(request))
        return;
    const QByteArray method = request.method;
    if (method == "CANCEL") {
        // A CANCEL is matched by the INVITE transaction and not by dialog tags, so it has to be
        // dealt with before the To tag is looked at.
        for (const auto &call : m_calls) {
            if (call && call->isInviteServerTransaction(request)) {
                call->handleCancel(request);
                return;
            }
        }
        sendResponse(makeResponse(request, 481, randomSipToken(10)));
        return;
    }
    const QByteArray toTag = request.toTag();
    if (!toTag.isEmpty()) {
        // In a request from the peer, the To tag is the one we gave out and the From tag is the
        // peer's, hence the order local, remote.
        if (auto *call = findCallByDialog(request.callId(), toTag, request.fromTag())) {
            call->handleInDialogRequest(request);
            return;
        }
        if (method != "ACK")
            sendResponse(makeResponse(request, 481));
        return;
    }
    if (method == "ACK") {
        // the ACK of our 2xx to an INVITE carries our To tag; one without is stray
        return;
    }
    handleOutOfDialogRequest(request);
}

void SipUserAgentImpl::handleOutOfDialogRequest(const SipMessage &request)
{
    const QByteArray method = request.method;
    const QByteArray tag = randomSipToken(10);
    if (method == "INVITE") {
        handleIncomingInvite(request);
    } else if (method == "OPTIONS") {
        SipMessage response = makeResponse(request, 200, tag);
        response.addHeader("Allow", allowHeader());
        response.addHeader("Accept", "application/sdp");
        response.addHeader("Supported", "replaces");
        sendResponse(response);
    } else if (method == "MESSAGE") {
        // Answered before newMessage is emitted, so a slow slot does not delay the response.
        sendResponse(makeResponse(request, 200, tag));
        SipIncomingMessage message;
        const auto from = parseNameAddr(request.header("From"));
        message.from = from ? fromBytes(from->uri) : QString();
        if (from) {
            if (const auto uri = parseSipUri(from->uri))
                message.fromUser = fromBytes(uri->user);
        }
        message.contentType = request.header("Content-Type");
        message.body = request.body;
        message.headers = request.headers;
        Q_EMIT newMessage(message);
    } else if (method == "BYE" || method == "NOTIFY") {
        sendResponse(makeResponse(request, 481, tag));
    } else {
        SipMessage response = makeResponse(request, 405, tag);
        response.addHeader("Allow", allowHeader());
        sendResponse(response);
    }
}

void SipUserAgentImpl::handleIncomingInvite(const SipMessage &request)
{
    // the same INVITE again (a proxy's retransmission): already handled
    for (const auto &call : m_calls) {
        if (call && call->isInviteServerTransaction(request))
            return;
    }
    if (m_leaving) {
        // the program is ending: the call goes to someone else
        sendResponse(makeResponse(request, 480, randomSipToken(10)));
        return;
    }
    SipCallImpl *replaced = nullptr;
    if (const auto replaces = request.findHeader("Replaces")) {
        const QList<QByteArray> parts = replaces->split(';');
        const QByteArray callId = parts.value(0).trimmed();
        // Everything from the first semicolon on is read as parameters; without a semicolon the
        // part is empty, both tags stay empty and the lookup decides. As in any request, to-tag is
        // our side of the dialog and from-tag the peer's.
        const SipParams params = parseSipParams(
            replaces->mid(replaces->indexOf(';') < 0 ? replaces->size() : replaces->indexOf(';')));
        const QByteArray toTag = sipParam(params, "to-tag").value_or(QByteArray());
        const QByteArray fromTag = sipParam(params, "from-tag").value_or(QByteArray());
        replaced = findCallByDialog(callId, toTag, fromTag);
        // The call to be replaced must still be alive; a finished one lingers in m_calls for a
        // while and would otherwise match.
        if (!replaced || replaced->isFinished()) {
            sendResponse(makeResponse(request, 481, randomSipToken(10)));
            return;
        }
    }
    if (request.body.isEmpty()) {
        // offers in the ACK are not supported
        sendResponse(makeResponse(request, 488, randomSipToken(10), "Not Acceptable Here - no SDP offer"));
        return;
    }
    if (!isSdpBody(request)) {
        SipMessage response = makeResponse(request, 415, randomSipToken(10));
        response.addHeader("Accept", "application/sdp");
        sendResponse(response);
        return;
    }
    // An empty string from answerRefusal means the offer can be answered. The reason goes to the
    // log and, in a Warning header, to the caller.
    if (const QString refusal = m_media.answerRefusal(QString::fromUtf8(request.body)); !refusal.isEmpty()) {
        // refused before it rings: answering could only fail
        logCallTrouble(this,
            QStringLiteral("incoming call %1 from %2 refused with 488 before ringing: %3")
                .arg(fromBytes(request.header("Call-ID")), fromBytes(request.header("From")), refusal));
        SipMessage response = makeResponse(request, 488, randomSipToken(10));
        response.addHeader("Warning", warningValue(refusal));
        sendResponse(response);
        return;
    }
    // The call is adopted and told which call it replaces before startIncoming, so both are
    // settled by the time it begins to act.
    auto *call = adopt(new SipCallImpl(this, request));
    if (replaced)
        call->setReplacing(replaced);
    call->startIncoming();
}

// --- registration ---

void SipUserAgentImpl::sendRegister(std::chrono::seconds expires)
{
    const auto own = parseSipUri(aor());
    QByteArray registrar = "sip:" + (own ? own->host : QByteArray("localhost"));
    if (own && own->port)
        registrar += ":" + QByteArray::number(own->port);
    SipMessage request = SipMessage::request("REGISTER", registrar);
    request.addHeader("From", localNameAddr(m_instanceTag));
    request.addHeader("To", localNameAddr({}));
    request.addHeader("Call-ID", m_registerCallId);
    request.addHeader("CSeq", QByteArray::number(nextCSeq(m_registerCallId)) + " REGISTER");
    request.addHeader("Contact", "<" + contactUri() + ">;expires=" + QByteArray::number(expires.count()));
    request.addHeader("Expires", QByteArray::number(expires.count()));
    request.addHeader("Allow", allowHeader());
    request.addHeader("Supported", "path, outbound, replaces");
    QPointer<SipUserAgentImpl> self(this);
    // Kept for the callback, where a 2xx means the binding is gone and the refresh timer must not
    // be armed.
    const bool unregistering = expires.count() == 0;
    m_registerTransaction = sendRequest(request, [this, self, unregistering](const SipMessage &response) {
        if (!self || response.statusCode < 200)
            return;
        if (response.statusCode >= 300) {
            // 423 means the requested expiry is too short. With 60 s asked and Min-Expires 120,
            // the setting is raised to 120 and a new REGISTER goes out without a failure being
            // reported. Since the minimum must exceed the current value and stay within
            // maxRegistrationExpiry, the retries cannot go on forever.
            if (response.statusCode == 423 && !unregistering) {
                bool ok = false;
                const int minimum = response.header("Min-Expires").trimmed().toInt(&ok);
                if (ok && minimum > 0 && minimum <= maxRegistrationExpiry.count()
                    && minimum > m_settings.registerExpires.count()) {
                    m_settings.registerExpires = std::chrono::seconds(minimum);
                    sendRegister(m_settings.registerExpires);
                    return;
                }
            }
            setRegistration(SipRegistrationState::failed, response.statusCode, fromBytes(response.reason));
            return;
        }
        if (unregistering) {
            setRegistration(
                SipRegistrationState::unregistered, response.statusCode, fromBytes(response.reason));
            return;
        }
        ++m_registrationCount;
        m_refreshTimer.start(
            registrationRefreshInterval(grantedExpiry(response), m_settings.registerExpires));
        setRegistration(SipRegistrationState::registered, response.statusCode, fromBytes(response.reason));
    });
}

// A registrar's answer may list the bindings of other devices on the same account, so only a
// Contact with our user and host counts. An unreadable number is passed over, and nullopt means no
// usable expiry was found.
std::optional<qint64> SipUserAgentImpl::grantedExpiry(const SipMessage &response) const
{
    // the expires parameter of our own binding, else the Expires header (RFC 3261 10.2.4)
    const auto mine = parseSipUri(contactUri());
    for (const QByteArray &value : response.headerValues("Contact")) {
        const auto contact = parseNameAddr(value);
        const auto uri = contact ? parseSipUri(contact->uri) : std::nullopt;
        if (!uri || !mine || uri->user != mine->user || uri->host != mine->host)
            continue;
        if (const auto expiresParam = contact->param("expires")) {
            bool ok = false;
            const qint64 value = expiresParam->trimmed().toLongLong(&ok);
            if (ok)
                return value;
        }
    }
    bool ok = false;
    const qint64 value = response.header("Expires").trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Picks the delay until the next REGISTER; a missing or non-positive grant counts as the requested
// value. Asked 600 and granted 120 gives 110 s, while granted 3600 is cut to 600 and gives 590 s.
// A grant of 20 gives 10 s, and a grant of 1 gives 1 s, so the timer never spins at zero.
std::chrono::seconds registrationRefreshInterval(
    std::optional<qint64> granted, std::chrono::seconds requested)
{
    // a registrar may shorten the expiry we asked for but never lengthen it (RFC 3261
    // 10.3), so a larger grant is read as ours; nothing sane lies beyond a day either
    const qint64 asked = std::clamp<qint64>(requested.count(), 1, maxRegistrationExpiry.count());
    const qint64 expiry = granted && *granted > 0 ? std::min(*granted, asked) : asked;
    // refresh ahead of expiry: 10 s early, or at half time for short expiries
    const qint64 refresh = expiry > 20 ? expiry - 10 : std::max<qint64>(1, expiry / 2);
    return std::chrono::seconds(refresh);
}

void SipUserAgentImpl::setRegistration(SipRegistrationState state, int statusCode, const QString &reason)
{
    // The flag is updated even when the report below is held back, because stop and
    // hangUpEverything read it.
    m_registered = state == SipRegistrationState::registered;
    if (m_stopping && !m_started)
        return;
    Q_EMIT registrationStateChanged(SipRegistrationReport { state, statusCode, reason });
}

void SipUserAgentImpl::onTransportState(const SipTransportReport &report)
{
    if (report.state == SipTransportState::disconnected) {
        m_refreshTimer.stop();
        // A pending REGISTER fails here and reports the failure itself, clearing m_registered on
        // the way. The "transport lost" report below therefore follows only when the account was
        // registered with no REGISTER in flight.
        failAllTransactions(408, "Transport Error");
        if (m_registered && !report.closedByUs) {
            m_registered = false;
            Q_EMIT registrationStateChanged(SipRegistrationReport {
                SipRegistrationState::unregistered, 0, QStringLiteral("transport lost") });
        }
        m_registered = false;
    }
    QPointer<SipUserAgentImpl> self(this);
    Q_EMIT transportStateChanged(report);
    if (!self)
        return;
    // Runs on each connected report, so a reconnect after a loss restores the registration too,
    // except while hangUpEverything is at work.
    if (report.state == SipTransportState::connected && m_started && m_settings.registerOnStart && !m_leaving)
        sendRegister(m_settings.registerExpires);
}

} // namespace qv
