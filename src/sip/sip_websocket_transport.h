#pragma once

#include "sip/sip_user_agent.h"

#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

#include <chrono>

class QWebSocket;

namespace qv {

/**
 * @brief SIP over WebSocket (RFC 7118): one connection with the "sip" subprotocol,
 * reopened every recovery interval after a loss until close().
 *
 * Reports connecting before each attempt, connected, and disconnected with closedByUs
 * telling close() apart from a lost or refused connection. An incoming message (or frame)
 * larger than maxMessageSize closes the connection (code 1009); that loss is reported with
 * tooLargeReason() and recovered like any other.
 */
class SipWebSocketTransport : public QObject
{
    Q_OBJECT

public:
    /// No real SIP message comes near this; a larger one is an attack or a fault.
    static constexpr qint64 maxMessageSize = qint64(256) * 1024;
    /// The reason of the disconnected report after a connection closed for a too-large message.
    static QString tooLargeReason();

    explicit SipWebSocketTransport(QObject *parent = nullptr);
    ~SipWebSocketTransport() override;

    /// Starts connecting (wss:// verifies the peer; the CAs are trusted in addition).
    void open(
        const QUrl &url, const QList<QSslCertificate> &caCertificates, std::chrono::milliseconds recovery);
    /// Closes the connection for good; reports disconnected with closedByUs when it was open.
    void close();
    /// Sends one message; false when not connected.
    bool send(const QByteArray &message);

    bool isConnected() const { return m_connected; }
    /// Bytes handed to send() that the socket has not written out yet.
    qint64 bytesToWrite() const;
    bool isOpen() const { return m_open; }
    /// "WSS" or "WS" for the Via header.
    QByteArray viaTransport() const;
    /// Attempts made since open() (for tests).
    int attempts() const { return m_attempts; }

Q_SIGNALS:
    void stateChanged(const qv::SipTransportReport &report);
    void messageReceived(const QByteArray &message);

private:
    void connectNow();
    void onConnected();
    void onDisconnected();
    void dropSocket();

    QUrl m_url;
    QList<QSslCertificate> m_caCertificates;
    std::chrono::milliseconds m_recovery { 5000 };
    QPointer<QWebSocket> m_socket;
    QTimer m_recoveryTimer;
    QTimer m_connectTimeout;
    bool m_open = false;
    bool m_connected = false;
    bool m_attemptReported = false;
    int m_attempts = 0;
    QString m_lastError;
};

} // namespace qv
