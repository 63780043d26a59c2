#pragma once

// Small servers on 127.0.0.1 for the HTTP client's tests, run on the test's own event loop:
//
//   BackendRawServer silent(BackendRawServer::Mode::silent);   // accepts, never answers
//   BackendRawServer cut(BackendRawServer::Mode::partialAnswer); // half an answer, then closes
//   BackendRawServer slow(BackendRawServer::Mode::trickle);      // a byte every 100 ms
//   BackendConnectProxy proxy;                                  // an HTTP CONNECT proxy
//
// Each listens on a free port from its constructor (check isListening()).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

namespace qv::test {

/// A plain TCP server that misbehaves in one fixed way on every connection.
class BackendRawServer : public QObject
{
    Q_OBJECT

public:
    enum class Mode {
        /// Accepts the connection and never reads or writes (no TLS handshake, no answer).
        silent,
        /// Reads the request head, sends the status line, the headers and part of the body
        /// that its Content-Length announces, then closes the connection.
        partialAnswer,
        /// Reads the request head and closes the connection without a byte of answer.
        closeAfterRequest,
        /// Reads the request head, sends the head of a large answer, then one byte of its body
        /// every 100 ms (at most 3000 bytes, then the connection closes): an answer that never
        /// stalls long enough for an idle time-out.
        trickle,
    };

    explicit BackendRawServer(Mode mode, QObject *parent = nullptr);
    ~BackendRawServer() override;

    bool isListening() const;
    quint16 port() const;
    /// Connections accepted so far.
    int connections() const { return m_connections; }

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);

    Mode m_mode;
    QTcpServer *m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    int m_connections = 0;
};

/// An HTTP proxy that only tunnels (CONNECT) to 127.0.0.1 and notes every target.
class BackendConnectProxy : public QObject
{
    Q_OBJECT

public:
    explicit BackendConnectProxy(QObject *parent = nullptr);
    ~BackendConnectProxy() override;

    bool isListening() const;
    quint16 port() const;
    /// "host:port" of every CONNECT request, in arrival order.
    const QStringList &targets() const { return m_targets; }

private:
    void onConnection();
    void onClientReadable(QTcpSocket *client);

    QTcpServer *m_server;
    QStringList m_targets;
};

} // namespace qv::test
