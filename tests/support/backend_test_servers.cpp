#include "support/backend_test_servers.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace qv::test {

namespace {

// Most bytes kept for one connection while a request head is collected, 65536; a larger buffer
// aborts the connection.
constexpr qsizetype kMaxHead = qsizetype(64) * 1024;
// Body bytes sent in trickle mode. At one per 100 ms that is about 300 seconds, and still far
// below the 100000 promised, so the body never completes.
constexpr int kMaxTrickle = 3000;

} // namespace

BackendRawServer::BackendRawServer(Mode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &BackendRawServer::onConnection);
    // Port 0 lets the system pick a free port, which port() then reports. A failed listen shows
    // only through isListening().
    m_server->listen(QHostAddress::LocalHost, 0);
}

BackendRawServer::~BackendRawServer()
{
    for (const auto &socket : std::as_const(m_sockets)) {
        if (socket)
            socket->abort();
    }
}

bool BackendRawServer::isListening() const
{
    return m_server->isListening();
}

quint16 BackendRawServer::port() const
{
    return m_server->serverPort();
}

void BackendRawServer::onConnection()
{
    // One signal may stand for several waiting connections, so drain them all.
    while (m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        socket->setParent(this);
        ++m_connections;
        m_sockets.append(socket);
        // Silent connections are counted and kept open, but nothing reads them, so the client
        // waits without an answer.
        if (m_mode == Mode::silent)
            continue;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // Bytes that arrived before the connect above may raise no further readyRead, so handle
        // them now.
        if (socket->bytesAvailable() > 0)
            onReadable(socket);
    }
}

void BackendRawServer::onReadable(QTcpSocket *socket)
{
    // A request head can arrive in pieces; the property carries the earlier ones over to the next
    // call.
    QByteArray buffer = socket->property("raw_buffer").toByteArray() + socket->readAll();
    if (buffer.size() > kMaxHead) {
        socket->abort();
        return;
    }
    socket->setProperty("raw_buffer", buffer);
    // Answers once per connection, at the blank line that ends the head. Later bytes are still
    // added to the buffer and count towards the limit.
    if (!buffer.contains("\r\n\r\n") || socket->property("raw_answered").toBool())
        return;
    socket->setProperty("raw_answered", true);
    // Promises 200 body bytes but sends 26, then falls through to the disconnect below, so the
    // client sees the body cut off.
    if (m_mode == Mode::partialAnswer) {
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
            "Content-Length: 200\r\nConnection: keep-alive\r\n\r\n{\"jsonrpc\":\"2.0\",\"result\":");
        socket->flush();
    }
    if (m_mode == Mode::trickle) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                      "Content-Length: 100000\r\n\r\n");
        // The timer is a child of the socket, so it cannot fire after the socket is deleted.
        auto *drip = new QTimer(socket);
        connect(drip, &QTimer::timeout, socket, [socket, drip] {
            const int sent = drip->property("sent").toInt();
            if (sent >= kMaxTrickle || socket->state() != QAbstractSocket::ConnectedState) {
                drip->stop();
                socket->disconnectFromHost();
                return;
            }
            drip->setProperty("sent", sent + 1);
            socket->write("x");
        });
        drip->start(100);
        return;
    }
    // Pending writes go out before the close. A mode without a branch above gets here with nothing
    // written, so its client sees a close instead of a response.
    socket->disconnectFromHost();
}

BackendConnectProxy::BackendConnectProxy(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &BackendConnectProxy::onConnection);
    m_server->listen(QHostAddress::LocalHost, 0);
}

BackendConnectProxy::~BackendConnectProxy() = default;

bool BackendConnectProxy::isListening() const
{
    return m_server->isListening();
}

quint16 BackendConnectProxy::port() const
{
    return m_server->serverPort();
}

void BackendConnectProxy::onConnection()
{
    while (m_server->hasPendingConnections()) {
        QTcpSocket *client = m_server->nextPendingConnection();
        client->setParent(this);
        // Deleting the client also deletes its upstream socket, which is its child.
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, this, [this, client] { onClientReadable(client); });
        if (client->bytesAvailable() > 0)
            onClientReadable(client);
    }
}

void BackendConnectProxy::onClientReadable(QTcpSocket *client)
{
    // The child socket marks the phase: without one the request head is still being read, with one
    // the bytes belong to the tunnel.
    auto *upstream = client->findChild<QTcpSocket *>();
    if (upstream) {
        // Tunnel open (or opening): the bytes wait in the client socket until it is connected.
        if (upstream->state() == QAbstractSocket::ConnectedState)
            upstream->write(client->readAll());
        return;
    }
    QByteArray buffer = client->property("proxy_buffer").toByteArray() + client->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (buffer.size() > kMaxHead)
            client->abort();
        else
            client->setProperty("proxy_buffer", buffer);
        return;
    }
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    const QByteArray rest = buffer.mid(end + 4);
    const QByteArray target = requestLine.value(1);
    const qsizetype colon = target.lastIndexOf(':');
    const QByteArray host = target.left(colon);
    const quint16 port = target.mid(colon + 1).toUShort();
    // toUShort() gives 0 for text that is no number or exceeds 65535, and value() gives an empty
    // array for a missing word, so malformed lines are refused here too. "localhost:8080" also
    // gets 403, as the host is compared as text.
    if (requestLine.value(0) != "CONNECT" || colon <= 0 || host != "127.0.0.1" || port == 0) {
        client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
        client->disconnectFromHost();
        return;
    }
    // Recorded before connecting, so a target is listed even if its upstream connection fails.
    m_targets.append(QString::fromLatin1(target));
    upstream = new QTcpSocket(client);
    // The 200 is sent only once upstream is connected. Bytes that came along with the head go
    // first, then those that waited in the client socket, which keeps the stream in order.
    connect(upstream, &QTcpSocket::connected, client, [client, upstream, rest] {
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        if (!rest.isEmpty())
            upstream->write(rest);
        if (client->bytesAvailable() > 0)
            upstream->write(client->readAll());
    });
    connect(
        upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
    connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    // If connecting fails, the client is closed without any status line.
    connect(upstream, &QTcpSocket::errorOccurred, client, [client] { client->disconnectFromHost(); });
    connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->abort(); });
    upstream->connectToHost(QHostAddress::LocalHost, port);
}

} // namespace qv::test
