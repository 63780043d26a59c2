#pragma once

#include "services/helpers/task_scope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class QWebSocket;

namespace qv {

/**
 * @brief One long-lived WebSocket event channel of the service.
 *
 * The address is the base URL followed directly by the id given by setup(); the handshake
 * carries one Host (the address's host and port), Upgrade and Connection header each, as
 * the WebSocket client writes them, and "Content-Length: 0". Once connected it pings every
 * 2 seconds and drops a connection whose server leaves a ping unanswered and sends nothing
 * else either (a long message on a slow link holds the answer back); after an error or
 * the end of the connection it reconnects by itself (at once the first time, then with a
 * growing pause) until dispose(). Every text message goes to the data handler; a message
 * or frame above maxMessageSize closes the connection (which then reconnects).
 */
class EventsWebSocketChannel : public QObject
{
    Q_OBJECT

public:
    using DataHandler = std::function<void(const QByteArray &frame)>;

    EventsWebSocketChannel(QString baseUrl, DataHandler handler, QObject *parent = nullptr);
    ~EventsWebSocketChannel() override;

    void setup(const QString &id);
    /// Opens the connection unless it is open; returns once the opening has started.
    /// Throws when no id was set up.
    QCoro::Task<> connect();
    /// Closes the connection and stops reconnecting; with needReset the id is cleared too.
    QCoro::Task<> dispose(bool needReset = false);

    bool isConnected() const { return m_isConnected; }
    bool closedByUser() const { return m_closedByUser; }
    std::optional<QString> id() const { return m_id; }
    const QString &baseUrl() const { return m_baseUrl; }
    QString address() const { return m_baseUrl + m_id.value_or(QString()); }

    static constexpr std::chrono::milliseconds pingInterval { 2000 };
    /// The longest pause between reconnection attempts to a server that keeps failing.
    static constexpr std::chrono::milliseconds maxReconnectPause { 30000 };
    /// The largest message (and frame) accepted, far above any real event.
    static constexpr quint64 maxMessageSize = quint64(4) * 1024 * 1024;

Q_SIGNALS:
    /// The server accepted the connection (for observers and tests).
    void opened();

private:
    QString tag() const { return u'[' + m_baseUrl + u']'; }
    void onError();
    void onDone();
    void scheduleReconnect();
    void onPingTick();
    void dropSocket();

    QString m_baseUrl;
    DataHandler m_handler;
    std::optional<QString> m_id;
    QPointer<QWebSocket> m_socket;
    bool m_isConnected = false;
    bool m_closedByUser = false;
    bool m_awaitingPong = false;
    /// Bytes came in since the last ping went out.
    bool m_bytesArrived = false;
    int m_failedAttempts = 0;
    QTimer m_pingTimer;
    QTimer m_reconnectTimer;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
