/*
 * Serves preset HTTP answers over loopback so tests need no outside host. Routes set by a test are
 * looked up when a request's header has arrived, and one answer is written before the connection
 * closes. It all runs from socket signals, so the event loop must be turning. Call listen() before
 * using port() or url().
 */
#include "support/static_http_server.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace qv::test {

StaticHttpServer::StaticHttpServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &StaticHttpServer::onConnection);
}

StaticHttpServer::~StaticHttpServer() = default;

bool StaticHttpServer::listen()
{
    // Port 0 lets the system choose a free one, so parallel tests do not collide.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 StaticHttpServer::port() const
{
    return m_server->serverPort();
}

QString StaticHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void StaticHttpServer::setRoute(const QString &path, const Route &route)
{
    m_routes.insert(path, route);
}

void StaticHttpServer::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Shared with the lambda, so partial requests survive between reads, separately for each
        // connection.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QString path = requestLine.size() > 1 ? QString::fromUtf8(requestLine[1]) : QString();
            // Counted before the lookup, so requests answered with 404 count too.
            m_counts[path] += 1;
            buffer->clear();
            const auto found = m_routes.constFind(path);
            QByteArray answer;
            if (found == m_routes.constEnd()) {
                answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            } else {
                const Route &route = *found;
                // A 10-byte body claiming 1000 sends "Content-Length: 1000" and 10 bytes.
                const qint64 length = route.claimedLength >= 0 ? route.claimedLength : route.body.size();
                answer = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\nContent-Type: "
                    + route.contentType + "\r\nContent-Length: " + QByteArray::number(length)
                    + "\r\nConnection: close\r\n" + route.extraHeaders + "\r\n" + route.body;
            }
            socket->write(answer);
            // Closes only after the pending answer is written.
            socket->disconnectFromHost();
        });
    }
}

} // namespace qv::test
