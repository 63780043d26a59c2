/*
 * Plays the far end of a SIP-over-WebSocket connection on the loopback address, with one current
 * client at a time. Incoming text is kept raw, then parsed and kept as a message, and a request is
 * passed to the responder, whose answer goes back through send(). Tests look up what came with
 * requests() and responses(), and build answers with responseTo(). Dropping the client leaves the
 * server listening, while close() ends both.
 */
#include "support/sip_websocket_peer.h"

namespace qv::test {

SipWebSocketPeer::SipWebSocketPeer(bool offerSipSubprotocol, QObject *parent)
    : QObject(parent)
    , m_server(new QWebSocketServer(QStringLiteral("sip-peer"), QWebSocketServer::NonSecureMode, this))
{
    if (offerSipSubprotocol)
        m_server->setSupportedSubprotocols({ QStringLiteral("sip") });
    connect(m_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_server->nextPendingConnection()) {
            // The newest connection wins: the previous client is cut off, and send() from then on
            // reaches the new one.
            if (m_client)
                m_client->abort();
            m_client = socket;
            ++m_connections;
            connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
                const QByteArray data = text.toUtf8();
                // Stored before parsing, so text that is not valid SIP is still seen in raw though
                // it is missing from received.
                raw << data;
                const auto parsed = parseSipMessage(data);
                if (!parsed.message)
                    return;
                received << *parsed.message;
                // The request is already in received when the responder runs, so it can count
                // earlier ones. An empty result sends nothing, which leaves the client waiting.
                if (parsed.message->isRequest && responder) {
                    if (auto response = responder(*parsed.message))
                        send(response->serialize());
                }
            });
            // Deletion is deferred because the signal comes from the socket itself.
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    listen();
}

SipWebSocketPeer::~SipWebSocketPeer()
{
    if (m_client)
        m_client->abort();
}

bool SipWebSocketPeer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

QString SipWebSocketPeer::url() const
{
    // The port is read from the server at each call, so the URL follows a later listen() on
    // another port.
    return QStringLiteral("ws://127.0.0.1:%1").arg(m_server->serverPort());
}

void SipWebSocketPeer::send(const QByteArray &text)
{
    if (m_client)
        m_client->sendTextMessage(QString::fromUtf8(text));
}

void SipWebSocketPeer::dropClient()
{
    // abort() skips the closing handshake, so the client sees a lost connection and not an orderly
    // end.
    if (m_client)
        m_client->abort();
}

void SipWebSocketPeer::close()
{
    // The server stops listening first, so a client that reconnects as soon as it is dropped finds
    // nobody there.
    m_server->close();
    dropClient();
}

QList<SipMessage> SipWebSocketPeer::requests(const QByteArray &method) const
{
    QList<SipMessage> result;
    for (const auto &message : received) {
        if (message.isRequest && message.method == method)
            result << message;
    }
    return result;
}

QList<SipMessage> SipWebSocketPeer::responses(int statusCode) const
{
    QList<SipMessage> result;
    for (const auto &message : received) {
        if (!message.isRequest && message.statusCode == statusCode)
            result << message;
    }
    return result;
}

SipMessage SipWebSocketPeer::responseTo(const SipMessage &request, int statusCode, const QByteArray &toTag)
{
    SipMessage response = SipMessage::response(statusCode, {});
    for (const auto &header : request.headers) {
        // All Via headers are copied in their order, since a response finds its way back by them.
        if (sameHeaderName(header.first, "Via"))
            response.addHeader("Via", header.second);
    }
    response.addHeader("From", request.header("From"));
    QByteArray to = request.header("To");
    // A tag already in To belongs to an existing dialog and is kept. Otherwise toTag "x1" turns
    // "<sip:a@b>" into "<sip:a@b>;tag=x1"; an empty toTag adds nothing.
    if (request.toTag().isEmpty() && !toTag.isEmpty())
        to += ";tag=" + toTag;
    response.addHeader("To", to);
    response.addHeader("Call-ID", request.callId());
    response.addHeader("CSeq", request.header("CSeq"));
    response.addHeader("Server", "sip-peer");
    return response;
}

} // namespace qv::test
