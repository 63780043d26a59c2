#pragma once

#include "sip/sip_message.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace qv::test {

/**
 * @brief A scripted SIP peer on a local WebSocket server (ws://127.0.0.1, free port) for
 * tests that need exact messages: it records what the agent sends and sends what the
 * test writes, malformed texts included.
 */
class SipWebSocketPeer : public QObject
{
    Q_OBJECT

public:
    explicit SipWebSocketPeer(bool offerSipSubprotocol = true, QObject *parent = nullptr);
    ~SipWebSocketPeer() override;

    QString url() const;
    quint16 port() const { return m_server->serverPort(); }
    bool isClientConnected() const
    {
        return m_client && m_client->state() == QAbstractSocket::ConnectedState;
    }
    int connections() const { return m_connections; }

    void send(const QByteArray &text);
    /// Drops the client's connection (a lost transport from the client's view).
    void dropClient();
    /// Stops listening, so reconnection attempts fail.
    void close();
    bool listen(quint16 port = 0);

    /// Everything received, parsed (unparseable texts are kept in `raw` only).
    QList<SipMessage> received;
    QList<QByteArray> raw;
    /// The received requests of one method, in order.
    QList<SipMessage> requests(const QByteArray &method) const;
    QList<SipMessage> responses(int statusCode) const;

    /// When set, every received request is answered by this function (or not, when it returns nothing).
    std::function<std::optional<SipMessage>(const SipMessage &request)> responder;

    /// A response to `request` as a server writes it (Via, From, To with tag, Call-ID, CSeq).
    static SipMessage responseTo(
        const SipMessage &request, int statusCode, const QByteArray &toTag = "peer-tag");

private:
    QWebSocketServer *m_server;
    QPointer<QWebSocket> m_client;
    int m_connections = 0;
};

} // namespace qv::test
