#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class QTcpServer;

namespace qv::test {

/**
 * @brief A small HTTP/1.1 server on 127.0.0.1 that answers GET requests with fixed
 * bodies by path and counts the requests per path.
 *
 * Each answer closes its connection. A route may claim a Content-Length larger than the
 * body it sends (to test size limits without sending the bytes).
 */
class StaticHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Route
    {
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        int status = 200;
        qint64 claimedLength = -1; ///< Content-Length sent; -1: the body's size
        QByteArray extraHeaders; ///< whole header lines, each ending in "\r\n"
    };

    explicit StaticHttpServer(QObject *parent = nullptr);
    ~StaticHttpServer() override;

    bool listen();
    quint16 port() const;
    QString url(const QString &path) const;

    void setRoute(const QString &path, const Route &route);
    int requestCount(const QString &path) const { return m_counts.value(path); }

private:
    void onConnection();

    QTcpServer *m_server;
    QHash<QString, Route> m_routes;
    QHash<QString, int> m_counts;
};

} // namespace qv::test
