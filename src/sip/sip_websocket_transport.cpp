/*
 * Keeps one WebSocket to a SIP server going and passes SIP messages through it. open() stores the
 * settings and calls connectNow(), which builds a fresh QWebSocket for the attempt. When that
 * attempt is refused, times out or is lost later, onDisconnected() reports the reason and starts
 * the recovery timer, which leads back to connectNow(). m_open says that a connection is wanted,
 * m_connected that one is usable, and m_socket names the current socket, so that late signals of
 * an earlier one are ignored.
 */
#include "sip/sip_websocket_transport.h"

#include "app/app_logs.h"

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUtf8StringView>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

namespace qv {

namespace {
// Covers the whole way to a usable WebSocket: the timer starts just before the socket opens and
// stops in onConnected() or onDisconnected().
constexpr std::chrono::seconds connectTimeout { 10 };
}

QString SipWebSocketTransport::tooLargeReason()
{
    return QStringLiteral("SIP message larger than %1 KiB (WebSocket close code 1009)")
        .arg(maxMessageSize / 1024);
}

SipWebSocketTransport::SipWebSocketTransport(QObject *parent)
    : QObject(parent)
{
    m_recoveryTimer.setSingleShot(true);
    connect(&m_recoveryTimer, &QTimer::timeout, this, &SipWebSocketTransport::connectNow);
    m_connectTimeout.setSingleShot(true);
    connect(&m_connectTimeout, &QTimer::timeout, this, [this] {
        // Set before abort(): the socket's fall to the unconnected state runs onDisconnected(),
        // which reports this text and plans the next attempt.
        m_lastError = QStringLiteral("connection timed out");
        if (m_socket)
            m_socket->abort();
    });
}

SipWebSocketTransport::~SipWebSocketTransport()
{
    m_open = false;
    dropSocket();
}

void SipWebSocketTransport::open(
    const QUrl &url, const QList<QSslCertificate> &caCertificates, std::chrono::milliseconds recovery)
{
    if (m_open)
        close();
    m_url = url;
    m_caCertificates = caCertificates;
    m_recovery = recovery;
    m_open = true;
    m_attempts = 0;
    connectNow();
}

void SipWebSocketTransport::close()
{
    const bool wasConnected = m_connected;
    m_open = false;
    m_recoveryTimer.stop();
    m_connectTimeout.stop();
    m_connected = false;
    dropSocket();
    // While the recovery timer waits, the loss has already been reported and both flags are false,
    // so closing then reports nothing more.
    if (wasConnected || m_attemptReported) {
        m_attemptReported = false;
        Q_EMIT stateChanged(
            SipTransportReport { SipTransportState::disconnected, true, QStringLiteral("closed by us") });
    }
}

bool SipWebSocketTransport::send(const QByteArray &message)
{
    if (!m_connected || !m_socket)
        return false;
    qint64 sent = 0;
    // A text frame must be valid UTF-8, and QString::fromUtf8() would replace bad bytes, so a
    // message with other bytes goes out unchanged as a binary frame.
    if (QUtf8StringView(message.constData(), message.size()).isValidUtf8())
        sent = m_socket->sendTextMessage(QString::fromUtf8(message));
    else
        sent = m_socket->sendBinaryMessage(message);
    // True means that the socket took the bytes, not that the server has them.
    return sent > 0;
}

qint64 SipWebSocketTransport::bytesToWrite() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}

QByteArray SipWebSocketTransport::viaTransport() const
{
    return m_url.scheme().compare(QLatin1String("wss"), Qt::CaseInsensitive) == 0 ? "WSS" : "WS";
}

void SipWebSocketTransport::connectNow()
{
    if (!m_open)
        return;
    dropSocket();
    ++m_attempts;
    m_lastError.clear();
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    // Qt's own cap is about 2 GiB: a peer could make us buffer that much for one message
    socket->setMaxAllowedIncomingMessageSize(quint64(maxMessageSize));
    socket->setMaxAllowedIncomingFrameSize(quint64(maxMessageSize));
    if (m_url.scheme().compare(QLatin1String("wss"), Qt::CaseInsensitive) == 0) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!m_caCertificates.isEmpty())
            ssl.addCaCertificates(m_caCertificates);
        socket->setSslConfiguration(ssl);
    }
    connect(socket, &QWebSocket::connected, this, &SipWebSocketTransport::onConnected);
    connect(socket, &QWebSocket::disconnected, this, &SipWebSocketTransport::onDisconnected);
    // a refused or failed attempt ends in the unconnected state without disconnected()
    connect(socket, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            onDisconnected();
    });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
        [this, socket](QAbstractSocket::SocketError) {
            // A time-out or a certificate error has already left a more exact text, which the
            // general socket error must not overwrite.
            if (socket == m_socket && m_lastError.isEmpty())
                m_lastError = socket->errorString();
        });
    connect(socket, &QWebSocket::sslErrors, this, [this, socket](const QList<QSslError> &errors) {
        if (socket == m_socket && !errors.isEmpty())
            m_lastError = errors.first().errorString();
    });
    connect(socket, &QWebSocket::textMessageReceived, this,
        [this](const QString &text) { Q_EMIT messageReceived(text.toUtf8()); });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
        [this](const QByteArray &data) { Q_EMIT messageReceived(data); });

    m_attemptReported = true;
    Q_EMIT stateChanged(SipTransportReport { SipTransportState::connecting, false, QString() });
    // A listener may also have called open() again: m_open is then true, but m_socket is already a
    // newer socket.
    if (!m_open || socket != m_socket)
        return; // closed from a listener
    QWebSocketHandshakeOptions options;
    options.setSubprotocols({ QStringLiteral("sip") });
    m_connectTimeout.start(connectTimeout);
    socket->open(QNetworkRequest(m_url), options);
}

void SipWebSocketTransport::onConnected()
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (socket != m_socket)
        return;
    m_connectTimeout.stop();
    // The WebSocket handshake can succeed without an agreed subprotocol. Aborting leads to
    // onDisconnected(), so the attempt is repeated after the recovery interval.
    if (socket->subprotocol() != QLatin1String("sip")) {
        log.w(this, QStringLiteral("server did not agree to the sip subprotocol"));
        m_lastError = QStringLiteral("no sip subprotocol");
        socket->abort();
        return;
    }
    m_connected = true;
    m_attempts = 0;
    Q_EMIT stateChanged(SipTransportReport { SipTransportState::connected, false, QString() });
}

void SipWebSocketTransport::onDisconnected()
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    // One loss can arrive twice, through disconnected() and through stateChanged(); the first
    // clears m_socket, so the second stops here.
    if (!socket || socket != m_socket)
        return;
    m_connectTimeout.stop();
    m_connected = false;
    QString reason = m_lastError;
    // 1009: a message over our cap (or, never for real SIP, one of ours over the server's)
    if (reason.isEmpty() && socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
        reason = tooLargeReason();
        log.w(this, QStringLiteral("connection closed: %1").arg(reason));
    }
    if (reason.isEmpty())
        reason = socket->closeReason().isEmpty() ? QStringLiteral("connection lost") : socket->closeReason();
    m_socket = nullptr;
    socket->deleteLater();
    m_attemptReported = false;
    Q_EMIT stateChanged(SipTransportReport { SipTransportState::disconnected, false, reason });
    // Read after the report: if a listener called close(), m_open is false and no further attempt
    // is planned.
    if (m_open)
        m_recoveryTimer.start(m_recovery);
}

void SipWebSocketTransport::dropSocket()
{
    if (!m_socket)
        return;
    QWebSocket *socket = m_socket;
    m_socket = nullptr;
    // Cut off before close(), so that a deliberate drop does not come back through
    // onDisconnected() as a loss.
    socket->disconnect(this);
    socket->close();
    // The drop may happen inside a signal of this very socket, so its deletion waits for the event
    // loop.
    socket->deleteLater();
}

} // namespace qv
