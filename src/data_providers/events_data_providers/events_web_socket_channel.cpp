/*
 * Runs one WebSocket connection from signals and two timers. setup() must store an id before
 * connect() builds a new socket and wires its signals; from then on those signals start the pings,
 * pass text to the handler and arm the reconnect timer, which calls connect() again. m_isConnected
 * turns true when an opening starts, not when the handshake ends, and m_closedByUser decides
 * whether a lost connection is opened again. dispose() and the destructor cut the socket's signals
 * before closing it, so an intended end does not look like a failure.
 */
#include "data_providers/events_data_providers/events_web_socket_channel.h"

#include "app/app_logs.h"

#include <QAbstractSocket>
#include <QCoro/QCoroSignal>
#include <QNetworkRequest>
#include <QWebSocket>

#include <stdexcept>

namespace qv {

EventsWebSocketChannel::EventsWebSocketChannel(QString baseUrl, DataHandler handler, QObject *parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_handler(std::move(handler))
{
    m_pingTimer.setInterval(pingInterval);
    QObject::connect(&m_pingTimer, &QTimer::timeout, this, &EventsWebSocketChannel::onPingTick);
    m_reconnectTimer.setSingleShot(true);
    // connect() has no co_await, so it runs to its end inside this call and the returned task need
    // not be kept.
    QObject::connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        if (!m_closedByUser)
            connect();
    });
}

EventsWebSocketChannel::~EventsWebSocketChannel()
{
    m_closedByUser = true;
    dropSocket();
}

void EventsWebSocketChannel::setup(const QString &id)
{
    log.d(this, tag() + QStringLiteral(":setup: id:") + id);
    m_id = id;
}

void EventsWebSocketChannel::dropSocket()
{
    m_pingTimer.stop();
    if (!m_socket)
        return;
    // m_socket is cleared and the signals are cut before abort(), because abort() can emit
    // disconnected at once and onDone() would then schedule a reconnect for a socket being thrown
    // away. deleteLater() lets a signal handler of this socket finish first.
    QWebSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

QCoro::Task<> EventsWebSocketChannel::connect()
{
    log.d(this, tag() + QStringLiteral(":connect"));
    // Thrown inside a coroutine, so the exception is kept in the task and reaches the caller that
    // awaits it.
    if (!m_id)
        throw std::runtime_error("EventsWebSocketChannel:connect Setup must be call first to provide id");
    const QString address = this->address();
    log.d(this, tag() + QStringLiteral(":connect: try connect to uri:") + address);
    if (m_isConnected) {
        log.d(this, tag() + QStringLiteral(":connect: is already connected"));
        co_return;
    }
    // A call by hand replaces a pending automatic attempt. A socket left by a failed connection is
    // still held at this point, since onError() and onDone() do not release it.
    m_reconnectTimer.stop();
    if (m_socket)
        dropSocket();

    const QUrl url(address);
    // Retrying the same unusable address would fail the same way, so m_closedByUser is set and no
    // reconnect is scheduled. An https address ends here, for example.
    if (!url.isValid() || (url.scheme() != QLatin1String("wss") && url.scheme() != QLatin1String("ws"))) {
        log.e(this, tag() + QStringLiteral(":connect"),
            LogError(QStringLiteral("invalid address: ") + address));
        m_isConnected = false;
        m_closedByUser = true;
        co_return;
    }
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingMessageSize(maxMessageSize);
    socket->setMaxAllowedIncomingFrameSize(maxMessageSize);
    m_socket = socket;
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &message) {
        if (m_handler)
            m_handler(message.toUtf8());
    });
    QObject::connect(socket, &QWebSocket::pong, this, [this] { m_awaitingPong = false; });
    QObject::connect(socket, &QWebSocket::connected, this, [this] {
        // Only a finished handshake resets the count; a server that refuses every attempt keeps
        // the pause growing.
        m_failedAttempts = 0;
        m_awaitingPong = false;
        m_bytesArrived = false;
        m_pingTimer.start();
        Q_EMIT opened();
    });
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
        [this](QAbstractSocket::SocketError) { onError(); });
    QObject::connect(socket, &QWebSocket::disconnected, this, &EventsWebSocketChannel::onDone);

    // The WebSocket client writes Host (from the address), Upgrade and Connection itself; the
    // same headers given here again would go out twice, and a server must refuse a request
    // with two Host headers.
    QNetworkRequest request(url);
    request.setRawHeader("Content-Length", "0");
    socket->open(request);
    // Bytes still arriving keep the connection alive: on a slow link the answer to a ping
    // queues behind a long message, and a connection dropped then loses that message. The
    // WebSocket client reads through a TCP (or TLS) socket it owns as a child.
    if (auto *transport = socket->findChild<QAbstractSocket *>())
        QObject::connect(transport, &QIODevice::readyRead, this, [this] { m_bytesArrived = true; });
    // Set while the handshake may still be running, so that a second connect() returns early
    // instead of replacing the socket. Clearing m_closedByUser turns reconnecting on again after a
    // dispose().
    m_isConnected = true;
    m_closedByUser = false;
}

void EventsWebSocketChannel::onError()
{
    const QString text = m_socket ? m_socket->errorString() : QString();
    log.w(
        this, tag() + QStringLiteral(":_channel:stream:listen:onError"), LogError(text, currentStackTrace()));
    // Must be cleared before the timer fires, or connect() would take the channel for connected
    // and return.
    m_isConnected = false;
    m_pingTimer.stop();
    if (!m_closedByUser)
        scheduleReconnect();
}

void EventsWebSocketChannel::onDone()
{
    log.d(this, tag() + QStringLiteral(":_channel:stream:listen:onDone"));
    if (m_socket && m_socket->closeCode() != QWebSocketProtocol::CloseCodeNormal)
        log.w(this,
            tag() + QStringLiteral(":closed: code:") + QString::number(int(m_socket->closeCode()))
                + QStringLiteral(" reason:") + m_socket->closeReason());
    m_pingTimer.stop();
    if (!m_closedByUser) {
        m_isConnected = false;
        scheduleReconnect();
    }
}

void EventsWebSocketChannel::scheduleReconnect()
{
    if (m_reconnectTimer.isActive())
        return; // an error and the end of one connection reconnect once
    // At once after the first failure; then 1, 2, 4 ... seconds up to the maximum.
    using namespace std::chrono;
    // With m_failedAttempts at 0 the pause is 0; at 1 it is 1 second, at 5 it is 16, and from 6 on
    // the shift gives 32 seconds, which the maximum cuts to 30. The inner bound of 5 also keeps
    // the shift from overflowing.
    milliseconds pause { 0 };
    if (m_failedAttempts > 0)
        pause = std::min<milliseconds>(
            maxReconnectPause, milliseconds(1000) * (1 << std::min(m_failedAttempts - 1, 5)));
    ++m_failedAttempts;
    m_reconnectTimer.start(pause);
}

// Sends a ping or judges the last one. With a ping sent at 0 s and no answer, bytes seen by 2 s
// earn another interval; if nothing more arrives by 4 s the socket is aborted, and its
// disconnected signal leads through onDone() to the reconnect.
void EventsWebSocketChannel::onPingTick()
{
    if (!m_socket)
        return;
    if (m_awaitingPong && m_bytesArrived) {
        m_bytesArrived = false; // the answer is on its way behind what the server sends
        return;
    }
    if (m_awaitingPong) {
        log.w(this, tag() + QStringLiteral(":ping: no answer, closing the connection"));
        m_awaitingPong = false;
        m_socket->abort();
        return;
    }
    m_awaitingPong = true;
    m_bytesArrived = false;
    m_socket->ping();
}

QCoro::Task<> EventsWebSocketChannel::dispose(bool needReset)
{
    log.d(this,
        tag() + QStringLiteral(":dispose: needReset:")
            + (needReset ? QStringLiteral("true") : QStringLiteral("false")));
    if (needReset)
        m_id.reset();
    // The id is reset before this return, so needReset also works on a channel that is already
    // closed.
    if (m_closedByUser)
        co_return;
    m_isConnected = false;
    m_closedByUser = true;
    m_reconnectTimer.stop();
    m_pingTimer.stop();
    if (!m_socket)
        co_return;
    QPointer<QWebSocket> socket = m_socket;
    // Cuts only the connections to this channel; the wait below listens to disconnected on its
    // own. It gives the closing handshake up to 3 seconds, after which the socket is aborted.
    socket->disconnect(this);
    if (socket->state() == QAbstractSocket::ConnectedState) {
        socket->close();
        co_await m_scope(qCoro(socket.data(), &QWebSocket::disconnected, std::chrono::milliseconds(3000)));
    } else {
        socket->abort();
    }
    if (socket) {
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->abort();
        socket->deleteLater();
    }
    // connect() may have run during the wait and stored a new socket, which must stay.
    if (m_socket == socket)
        m_socket = nullptr;
}

} // namespace qv
