#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>

class QSslServer;
class QTcpSocket;
class QWebSocketServer;

namespace ls {

class Service;

/**
 * @brief HTTPS and WSS on one port: plain HTTP/1.1 requests go to the Service; WebSocket
 * upgrades on /ws/notify<id> and /ws/chat<id> become event-channel connections.
 */
class HttpsServer : public QObject
{
    Q_OBJECT

public:
    HttpsServer(Service &service, const QSslConfiguration &tls, QObject *parent = nullptr);

    /// Listens on 127.0.0.1; port 0 picks a free one. Returns the port, or 0 on failure.
    quint16 listen(quint16 port);

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);
    void onWebSocket();

    Service &m_service;
    QSslServer *m_server;
    QWebSocketServer *m_webSockets;
    QList<QPointer<QTcpSocket>> m_handedOff;
};

} // namespace ls
