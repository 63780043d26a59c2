#pragma once

// An HTTP/1.1 server on 127.0.0.1 that keeps to a pace, for the tests of what the network
// layer sends and how long it waits. It runs on the test's own event loop:
//
//   PacedHttpServer lost(PacedHttpServer::Mode::swallow);       // takes each request whole,
//                                                               // closes without answering
//   PacedHttpServer slow(PacedHttpServer::Mode::answerPaced,    // answers 40,000 bytes,
//       { .answerBytes = 40000, .pieceBytes = 1000, .pieceMs = 50 }); // 1,000 every 50 ms
//   PacedHttpServer reader(PacedHttpServer::Mode::readPaced,    // reads the body 1,000 bytes
//       { .pieceBytes = 1000, .pieceMs = 50 });                 // every 50 ms, then answers
//   ... url = reader.url("/upload/x") ... reader.completeRequests() ...
//
// It listens on a free port from its constructor (check isListening()). A paced reader keeps
// its socket buffers small, so that what the client has written is close to what it read.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

namespace qv::test {

class PacedHttpServer : public QObject
{
    Q_OBJECT

public:
    enum class Mode {
        /// Reads the request head and its whole body (Content-Length), then closes the
        /// connection without a byte of answer: the client cannot know whether it arrived.
        swallow,
        /// Reads the whole request, then answers 200 with `answerBytes` bytes of a JSON-RPC
        /// answer, `pieceBytes` every `pieceMs`, and closes.
        answerPaced,
        /// Reads the body `pieceBytes` every `pieceMs`, then answers 200 with a small JSON
        /// object and closes.
        readPaced,
    };

    struct Pace
    {
        qint64 answerBytes = 1000;
        qint64 pieceBytes = 1000;
        int pieceMs = 100;
        /// A paced reader's socket: its receive buffer and its largest segment, each none
        /// (the system's) when 0. Small ones keep what the client's kernel holds small.
        int receiveBuffer = 2048;
        int segmentBytes = 536;
        /// A paced reader stops reading after this many bytes of the body (and stays silent,
        /// its connection open); -1: it reads the whole body.
        qint64 stopAfterBytes = -1;
    };

    explicit PacedHttpServer(Mode mode);
    PacedHttpServer(Mode mode, Pace pace, QObject *parent = nullptr);
    ~PacedHttpServer() override;

    bool isListening() const;
    quint16 port() const;
    /// "http://127.0.0.1:<port>" followed by the path.
    QString url(const QString &path) const;
    /// Connections accepted so far.
    int connections() const { return m_connections; }
    /// Requests whose head and whole body have arrived.
    int completeRequests() const { return m_complete; }
    /// The request lines ("POST /upload/x HTTP/1.1") of every request head, in arrival order.
    const QStringList &requestLines() const { return m_requestLines; }

private:
    struct Connection;
    void onConnection();
    void onReadable(Connection *connection);
    void readBody(Connection *connection, qint64 most);
    void answer(Connection *connection);

    Mode m_mode;
    Pace m_pace;
    QTcpServer *m_server;
    QList<Connection *> m_open;
    QStringList m_requestLines;
    int m_connections = 0;
    int m_complete = 0;
};

} // namespace qv::test
