/*
 * Sends a BodyStream to a socket piece by piece. In fast mode the socket's written signals drive
 * the pump, which refills until the buffered amount reaches a cap; in slow mode a timer sends one
 * piece per tick. Both go through writePiece, which keeps the offset and decides how the body
 * ends.
 */
#include "body_stream.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

namespace ls {

namespace {
constexpr qint64 kMaxBuffered = 2LL * 1024 * 1024;

qint64 buffered(QTcpSocket *socket)
{
    // A TLS socket queues plain and encrypted bytes separately; counting only the first would let
    // the encrypted backlog grow past the cap.
    qint64 bytes = socket->bytesToWrite();
    if (auto *ssl = qobject_cast<QSslSocket *>(socket))
        bytes += ssl->encryptedBytesToWrite();
    return bytes;
}
} // namespace

void BodyPump::start(QTcpSocket *socket, std::shared_ptr<BodyStream> stream)
{
    // The socket is the parent and deletes the pump.
    auto *pump = new BodyPump(socket, std::move(stream));
    pump->pump();
}

BodyPump::BodyPump(QTcpSocket *socket, std::shared_ptr<BodyStream> stream)
    : QObject(socket)
    , m_socket(socket)
    , m_stream(std::move(stream))
{
    if (m_stream->chunkDelayMs > 0) {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (!writePiece())
                m_timer.stop();
        });
        m_timer.start(m_stream->chunkDelayMs);
        return;
    }
    connect(socket, &QTcpSocket::bytesWritten, this, &BodyPump::pump);
    if (auto *ssl = qobject_cast<QSslSocket *>(socket))
        connect(ssl, &QSslSocket::encryptedBytesWritten, this, &BodyPump::pump);
}

void BodyPump::pump()
{
    if (m_stream->chunkDelayMs > 0)
        return;
    while (m_socket && !m_done && buffered(m_socket) < kMaxBuffered) {
        if (!writePiece())
            return;
    }
}

bool BodyPump::writePiece()
{
    if (!m_socket || m_done)
        return false;
    // With 600000 bytes and pieces of 262144, the last piece is 75712.
    qint64 size = std::min<qint64>(m_stream->chunkBytes, m_stream->length - m_sent);
    if (m_stream->dropAfterBytes >= 0)
        size = std::min(size, m_stream->dropAfterBytes - m_sent);
    if (size > 0) {
        m_socket->write(m_stream->read(m_sent, size));
        m_sent += size;
    }
    // A drop point at or past the length is no cut: the body then ends normally below.
    if (m_stream->dropAfterBytes >= 0 && m_sent >= m_stream->dropAfterBytes && m_sent < m_stream->length) {
        m_done = true;
        m_socket->disconnectFromHost(); // sends what is written, then closes: a cut-off body
        return false;
    }
    if (m_sent >= m_stream->length) {
        m_done = true;
        if (m_stream->unannounced)
            m_socket->disconnectFromHost(); // the end of an answer without a length
        return false;
    }
    return true;
}

} // namespace ls
