/*
 * Serves HTTP requests on the loopback address at a controlled speed, driven by socket signals and
 * timers on the event loop. onConnection() makes a record for each socket, and onReadable()
 * collects the head and then has the body read, either at once or from a timer. readBody() counts
 * the bytes against Content-Length; once they are all in, it closes the connection or calls
 * answer(), depending on the mode. The record is deleted when its socket disconnects or when the
 * server is destroyed, so no handler may use it after closing the socket.
 */
#include "support/paced_http_server.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::test {

namespace {

/// A listening socket on 127.0.0.1 with the given receive buffer and segments (none: the
/// system's): with small ones the client's kernel holds some tens of kilobytes it has written
/// and the server has not read, not megabytes.
int pacedListener(int receiveBuffer, int segment)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Both options are set before listen(), because accepted sockets take them over from the
    // listening one and the handshake already announces the window and segment size.
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (segment > 0)
        ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; port() reports which one it took.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// A JSON-RPC answer of `size` bytes (a result text fills it up).
QByteArray paddedAnswer(qint64 size)
{
    const QByteArray head = R"({"jsonrpc":"2.0","id":"1","result":")";
    const QByteArray tail = R"("})";
    // The head is 36 bytes and the tail 2, so a size of 1000 gets 962 filler characters. Sizes
    // below 38 still give the 38 bytes of a valid answer.
    return head + QByteArray(std::max<qint64>(0, size - head.size() - tail.size()), 'x') + tail;
}

} // namespace

// State of one accepted socket and its single request. m_open holds the pointer until the
// disconnected handler or the server's destructor deletes it.
struct PacedHttpServer::Connection
{
    QPointer<QTcpSocket> socket;
    // Created on demand as a child of the socket, so it is destroyed along with it.
    QTimer *pace = nullptr;
    QElapsedTimer clock;
    QByteArray head;
    bool haveHead = false;
    // Stays 0 when the head has no Content-Length, and the request then counts as complete without
    // a body.
    qint64 length = 0;
    qint64 bodyRead = 0;
    bool complete = false;
    QByteArray answer;
    qint64 answered = 0;
};

PacedHttpServer::PacedHttpServer(Mode mode)
    : PacedHttpServer(mode, Pace {})
{ }

PacedHttpServer::PacedHttpServer(Mode mode, Pace pace, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
    , m_pace(pace)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &PacedHttpServer::onConnection);
    if (mode == Mode::readPaced) {
        // The server owns the descriptor once setSocketDescriptor() succeeds; until then it has to
        // be closed here. Either failure leaves isListening() false.
        const int fd = pacedListener(pace.receiveBuffer, pace.segmentBytes);
        if (fd >= 0 && !m_server->setSocketDescriptor(fd))
            ::close(fd);
    } else {
        m_server->listen(QHostAddress::LocalHost, 0);
    }
}

PacedHttpServer::~PacedHttpServer()
{
    // The list is emptied first, so that the loop works on its own copy.
    const QList<Connection *> open = std::exchange(m_open, {});
    for (Connection *connection : open) {
        if (connection->socket) {
            // Its disconnected() would come now and delete the connection a second time.
            connection->socket->disconnect(this);
            connection->socket->abort();
        }
        delete connection;
    }
}

bool PacedHttpServer::isListening() const
{
    return m_server->isListening();
}

quint16 PacedHttpServer::port() const
{
    return m_server->serverPort();
}

QString PacedHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port()) + path;
}

void PacedHttpServer::onConnection()
{
    // One signal can stand for several waiting connections, so the queue is drained.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        auto *connection = new Connection;
        connection->socket = socket;
        m_open.append(connection);
        if (m_mode == Mode::readPaced) {
            // Only what is read on the pace leaves the kernel's buffer.
            socket->setReadBufferSize(std::max<qint64>(m_pace.pieceBytes, 1024));
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { onReadable(connection); });
        connect(socket, &QTcpSocket::disconnected, this, [this, connection] {
            m_open.removeOne(connection);
            // The timer outlives the record until the socket's deferred deletion, and a later tick
            // would use the deleted record.
            if (connection->pace)
                connection->pace->stop();
            if (connection->socket)
                connection->socket->deleteLater();
            delete connection;
        });
    }
}

void PacedHttpServer::onReadable(Connection *connection)
{
    QTcpSocket *socket = connection->socket;
    if (!socket)
        return;
    if (!connection->haveHead) {
        // Only whole lines are taken, so a head that arrives in fragments waits in the socket for
        // the next readyRead().
        while (socket->canReadLine() && !connection->haveHead) {
            const QByteArray line = socket->readLine();
            if (connection->head.isEmpty())
                m_requestLines << QString::fromLatin1(line.trimmed());
            connection->head += line;
            if (line == "\r\n") {
                connection->haveHead = true;
                // Splitting at the newline leaves a carriage return on each field, which trimmed()
                // removes before the number is read.
                for (const QByteArray &field : connection->head.split('\n')) {
                    const qsizetype colon = field.indexOf(':');
                    if (colon > 0 && field.left(colon).trimmed().toLower() == "content-length")
                        connection->length = field.mid(colon + 1).trimmed().toLongLong();
                }
            }
        }
        if (!connection->haveHead)
            return;
    }
    if (m_mode == Mode::readPaced) {
        if (!connection->pace) {
            // At the pace's rate by the clock, however late the timer fires on a busy machine.
            connection->pace = new QTimer(socket);
            connection->clock.start();
            connect(connection->pace, &QTimer::timeout, this, [this, connection] {
                // With 1000 bytes every 50 ms, 120 ms after the start 120 / 50 + 1 = 3 pieces are
                // due, or 3000 bytes; if 1000 have been read, this tick asks for 2000. pieceMs is
                // the divisor and must not be 0.
                const qint64 due = m_pace.pieceBytes * (connection->clock.elapsed() / m_pace.pieceMs + 1);
                readBody(connection, std::max<qint64>(0, due - connection->bodyRead));
            });
            connection->pace->start(m_pace.pieceMs);
        }
        return;
    }
    readBody(connection, -1);
}

void PacedHttpServer::readBody(Connection *connection, qint64 most)
{
    QTcpSocket *socket = connection->socket;
    if (!socket || connection->complete)
        return;
    qint64 wanted = connection->length - connection->bodyRead;
    // Once the limit is reached, `wanted` stays 0. With a limit below the body's length the
    // request never completes, so no answer is sent.
    if (m_mode == Mode::readPaced && m_pace.stopAfterBytes >= 0)
        wanted = std::min(wanted, std::max<qint64>(0, m_pace.stopAfterBytes - connection->bodyRead));
    const QByteArray piece = socket->read(most < 0 ? wanted : std::min(wanted, most));
    connection->bodyRead += piece.size();
    if (connection->bodyRead < connection->length)
        return;
    // Set before answering, so that further data or ticks cannot count or answer the request
    // twice.
    connection->complete = true;
    ++m_complete;
    if (connection->pace)
        connection->pace->stop();
    switch (m_mode) {
    case Mode::swallow:
        // This may emit disconnected() at once and delete the record, so nothing after it touches
        // `connection`.
        socket->disconnectFromHost();
        return;
    case Mode::answerPaced:
    case Mode::readPaced:
        answer(connection);
        return;
    }
}

void PacedHttpServer::answer(Connection *connection)
{
    QTcpSocket *socket = connection->socket;
    const qint64 size = m_mode == Mode::answerPaced ? m_pace.answerBytes : 0;
    connection->answer = m_mode == Mode::answerPaced ? paddedAnswer(size) : QByteArray(R"({"ok":true})");
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(connection->answer.size()) + "\r\n\r\n");
    if (m_mode == Mode::readPaced) {
        socket->write(connection->answer);
        socket->disconnectFromHost();
        return;
    }
    if (!connection->pace)
        connection->pace = new QTimer(socket);
    connect(connection->pace, &QTimer::timeout, this, [this, connection] {
        QTcpSocket *out = connection->socket;
        if (!out)
            return;
        // The first piece leaves one interval after the head. An answer of 2500 bytes in pieces of
        // 1000 goes out as 1000, 1000 and 500.
        const QByteArray piece = connection->answer.mid(connection->answered, m_pace.pieceBytes);
        connection->answered += piece.size();
        out->write(piece);
        if (connection->answered >= connection->answer.size()) {
            // The timer is stopped while the record still exists, as closing the socket may delete
            // it.
            connection->pace->stop();
            out->disconnectFromHost();
        }
    });
    connection->pace->start(m_pace.pieceMs);
}

} // namespace qv::test
