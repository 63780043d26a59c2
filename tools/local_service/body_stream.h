#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QTcpSocket;

namespace ls {

/**
 * @brief A response body made piece by piece, for files too large to hold whole (a download
 * of 100 MB): `length` bytes, read as `read(offset, max)`. Slow mode: one piece of
 * `chunkBytes` every `chunkDelayMs`. Failure mode: the connection is closed after
 * `dropAfterBytes` bytes of the body. Unannounced: the head names no length and the body
 * ends when the connection closes (a length past any file's size makes an answer that never
 * ends).
 */
struct BodyStream
{
    qint64 length = 0;
    std::function<QByteArray(qint64 offset, qint64 max)> read;
    int chunkBytes = 256 * 1024;
    int chunkDelayMs = 0;
    qint64 dropAfterBytes = -1;
    bool unannounced = false;
};

/// Writes a stream's body to a socket whose head is written, as fast as the socket takes it
/// (never more than a few pieces buffered) or at the slow pace; ends with the socket.
class BodyPump : public QObject
{
    Q_OBJECT

public:
    static void start(QTcpSocket *socket, std::shared_ptr<BodyStream> stream);

private:
    BodyPump(QTcpSocket *socket, std::shared_ptr<BodyStream> stream);
    void pump();
    bool writePiece();

    QPointer<QTcpSocket> m_socket;
    std::shared_ptr<BodyStream> m_stream;
    qint64 m_sent = 0;
    QTimer m_timer;
    bool m_done = false;
};

} // namespace ls
