/*
 * Turns single SIP messages into call records. Each datagram goes through parse, and take then
 * moves the call with that Call-ID from absent to open, answered and finished. Open calls sit in a
 * map by Call-ID, ended ones in a queue in order of ending, and both are bounded. A message that
 * cannot be read, or that does not fit the call's state, leaves the records as they are.
 */
#include "call_records.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace ls {

namespace {

// Bounds on what a long run keeps.
constexpr std::size_t kMaxFinished = 2000;
constexpr std::size_t kMaxOpen = 500;
constexpr qint64 kOpenLifetimeSecs = 6LL * 3600;

struct SipMessage
{
    bool isRequest = false;
    QByteArray method; ///< request method, or the CSeq method of a response
    int code = 0;
    QByteArray requestUri;
    QByteArray callId;
    QByteArray from;
    QByteArray to;
};

/// The header's value when `line` is that header (full or compact name), else null.
std::optional<QByteArray> headerValue(const QByteArray &line, const char *name, const char *compact)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return std::nullopt;
    // Names are compared in lower case, so callers pass them that way; a null compact name matches
    // nothing, as the key is not empty here.
    const QByteArray key = line.left(colon).trimmed().toLower();
    if (key != name && key != compact)
        return std::nullopt;
    return line.mid(colon + 1).trimmed();
}

std::optional<SipMessage> parse(const QByteArray &data)
{
    // The body is cut off so that its lines are not read as headers. Without a blank line the
    // whole datagram counts as the head.
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = (headEnd < 0 ? data : data.left(headEnd)).split('\n');
    if (lines.isEmpty())
        return std::nullopt;
    SipMessage message;
    const QList<QByteArray> start = lines.first().trimmed().split(' ');
    if (start.size() < 2)
        return std::nullopt;
    // A response starts like "SIP/2.0 180 Ringing", a request like "INVITE sip:1001@host SIP/2.0".
    if (start[0].startsWith("SIP/2.0")) {
        bool ok = false;
        message.code = start[1].toInt(&ok);
        if (!ok)
            return std::nullopt;
    } else if (start.size() >= 3 && start[2] == "SIP/2.0") {
        message.isRequest = true;
        message.method = start[0];
        message.requestUri = start[1];
    } else {
        return std::nullopt;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        // Of "CSeq: 314 INVITE" a response keeps "INVITE", by which take tells an answer to the
        // INVITE from an answer to a BYE. A request keeps the method of its start line.
        if (auto value = headerValue(line, "call-id", "i"))
            message.callId = *value;
        else if (auto value = headerValue(line, "from", "f"))
            message.from = *value;
        else if (auto value = headerValue(line, "to", "t"))
            message.to = *value;
        else if (auto value = headerValue(line, "cseq", nullptr); value && !message.isRequest)
            message.method = value->split(' ').value(1).trimmed();
    }
    if (message.callId.isEmpty())
        return std::nullopt;
    return message;
}

/// The user part of the SIP address in a header value or a request URI ("" when none).
QString userOf(const QByteArray &address)
{
    // From "Alex" <sip:%2B4930@host>;tag=x this yields "+4930": the brackets go first, then the
    // scheme, the host and the percent-encoding.
    QByteArray uri = address.trimmed();
    if (const qsizetype open = uri.indexOf('<'); open >= 0)
        uri = uri.mid(open + 1, uri.indexOf('>', open) - open - 1).trimmed();
    if (uri.startsWith("sip:"))
        uri = uri.mid(4);
    else if (uri.startsWith("sips:"))
        uri = uri.mid(5);
    else
        return QString();
    const qsizetype at = uri.indexOf('@');
    if (at < 0)
        return QString();
    return QString::fromUtf8(QByteArray::fromPercentEncoding(uri.left(at)));
}

bool hasTag(const QByteArray &address)
{
    // Only the text after the last ">" is searched, so that a parameter inside the URI does not
    // count. A tag in To marks a request inside an existing dialogue, such as a re-INVITE.
    const qsizetype close = address.lastIndexOf('>');
    return address.mid(close < 0 ? 0 : close).toLower().contains(";tag=");
}

} // namespace

CallRecorder::CallRecorder(QObject *parent)
    : QObject(parent)
{ }

CallRecorder::~CallRecorder() = default;

quint16 CallRecorder::listen(quint16 port)
{
    // A second call replaces the earlier socket, and with it the earlier port.
    delete m_socket;
    m_socket = new QUdpSocket(this);
    if (!m_socket->bind(QHostAddress::LocalHost, port))
        return 0;
    connect(m_socket, &QUdpSocket::readyRead, this, [this] {
        // All waiting datagrams are read, because readyRead is not emitted again while some are
        // left unread.
        while (m_socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_socket->receiveDatagram();
            take(datagram.data(), QDateTime::currentDateTime());
        }
    });
    return m_socket->localPort();
}

void CallRecorder::take(const QByteArray &data, const QDateTime &at)
{
    const std::optional<SipMessage> parsed = parse(data);
    if (!parsed)
        return;
    const SipMessage &message = *parsed;
    const QString callId = QString::fromUtf8(message.callId);
    const auto open = m_open.find(callId);
    if (message.isRequest) {
        if (message.method == "INVITE" && !hasTag(message.to)) {
            if (open != m_open.end())
                return; // the copy sent on, or the INVITE again with credentials
            // A late copy of the INVITE must not reopen a call that has already ended.
            for (const auto &ended : m_finished) {
                if (ended.callId == callId)
                    return;
            }
            // At 500 open calls the first in Call-ID order makes room.
            if (m_open.size() >= kMaxOpen)
                m_open.erase(m_open.begin());
            RecordedCall call;
            call.callId = callId;
            call.caller = userOf(message.from);
            call.callee = userOf(message.requestUri);
            if (call.callee.isEmpty())
                call.callee = userOf(message.to);
            call.start = at;
            m_open[callId] = call;
        } else if (message.method == "CANCEL") {
            // A CANCEL that crosses with the answer has no effect; the call then ends with its
            // BYE.
            if (open != m_open.end() && !open->second.answered)
                finish(callId, 487, at);
        } else if (message.method == "BYE") {
            if (open != m_open.end())
                finish(callId, open->second.answered ? 200 : 487, at);
        }
    } else if (message.method == "INVITE" && open != m_open.end()) {
        RecordedCall &call = open->second;
        if (message.code >= 200 && message.code < 300) {
            // A repeated 2xx keeps the first answer time. Provisional codes below 200 match
            // neither branch, and 401 or 407 leaves the call open for the INVITE with credentials.
            if (!call.answered)
                call.answered = at;
        } else if (message.code >= 300 && message.code != 401 && message.code != 407 && !call.answered) {
            finish(callId, message.code, at);
        }
    }
    // A call whose end was never seen does not stay open for ever.
    for (auto it = m_open.begin(); it != m_open.end();) {
        // Age counts from the start, answered or not, and a call dropped here never reaches the
        // finished list.
        if (it->second.start.secsTo(at) > kOpenLifetimeSecs)
            it = m_open.erase(it);
        else
            ++it;
    }
}

void CallRecorder::finish(const QString &callId, int code, const QDateTime &at)
{
    const auto open = m_open.find(callId);
    if (open == m_open.end())
        return;
    // Copied before the erase, which destroys the map's entry.
    RecordedCall call = open->second;
    m_open.erase(open);
    call.end = at;
    call.finalCode = code;
    m_finished.push_back(call);
    while (m_finished.size() > kMaxFinished)
        m_finished.pop_front();
}

void CallRecorder::clear()
{
    m_open.clear();
    m_finished.clear();
}

} // namespace ls
