#pragma once

#include "app/notifications/app_notifications_manager.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

#include <QHash>
#include <QVariantMap>
#include <optional>

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

namespace qv {

/**
 * @brief Desktop notifications through the freedesktop notification service on the
 * session bus (org.freedesktop.Notifications), with action buttons.
 *
 * Clicking the body (the "default" action) shows the main window and calls the body
 * callback; the buttons "Accept" and "Decline" call their callbacks and close the
 * notification. A notification sent while the notification service is not on the bus yet
 * waits (up to `maxWaiting`) and is shown as soon as the service appears. A waiting
 * notification that fails to show is logged and dropped; the others still go out. Clearing
 * an id also drops a notification of that id that still waits, and closes one that is on
 * its way to the service as soon as the service answers.
 */
class FreedesktopNotificationsManager : public AppNotificationsManager
{
    Q_OBJECT

public:
    static FreedesktopNotificationsManager &instance();

    static constexpr int maxWaiting = 32;
    static inline const QString applicationName = QStringLiteral("Quorvanta Telvano");

    bool isPlatformCompliant() const override;

    QCoro::Task<int> send(QString body, QString title, std::optional<QString> id = {},
        NotificationPayload payload = {}, bool playSound = true) override;
    QCoro::Task<> clearByStringId(QString id) override;

    /// Shows `body` under `title` at once, without actions, and answers whether the
    /// service took it (at most `timeout`): the program's last words, which need neither
    /// the service's initialization nor a window.
    QCoro::Task<bool> showLastWords(QString title, QString body, std::chrono::milliseconds timeout);

    /// The bus to use (the session bus unless a test gives another); before initialization.
    void setBus(const QDBusConnection &bus);
    /// Called when the body is clicked before its callback (the app shows its window).
    void setShowWindow(std::function<void()> showWindow) { m_showWindow = std::move(showWindow); }

    void addActionListener(std::shared_ptr<NotificationsManagerActionListener> listener);

    /// Ids of the recorded incoming-call notifications.
    QStringList recordedIds() const { return m_recorded.keys(); }
    int waitingCount() const { return int(m_waiting.size()); }

    QCoro::Task<> dispose() override;

protected:
    QCoro::Task<bool> initialization() override;

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    struct Shown
    {
        QString id;
        bool hasId = false;
        NotificationPayload payload;
    };
    struct Waiting
    {
        QString id;
        bool hasId = false;
        QString title;
        QString body;
        bool silent = false;
        NotificationPayload payload;
    };

    FreedesktopNotificationsManager();
    /// False when the service is not on the bus (the notification is then not shown);
    /// throws when the service refuses it.
    QCoro::Task<bool> show(Waiting notification);
    QCoro::Task<> flushWaiting();
    void enqueue(Waiting notification, bool front = false);
    void closeOnServer(uint serverId);
    bool serviceAvailable() const;

    QDBusConnection m_bus;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
    std::function<void()> m_showWindow;
    std::vector<std::shared_ptr<NotificationsManagerActionListener>> m_actionListeners;
    QHash<uint, Shown> m_byServerId; ///< every notification shown and not yet closed
    QHash<QString, uint> m_recorded; ///< incoming-call notifications by their id
    std::deque<Waiting> m_waiting;
    /// Ids of notifications whose Notify call is under way; true once cleared meanwhile.
    QHash<QString, bool> m_sending;
    bool m_subscribed = false;
    bool m_flushing = false;
    /// Whether the running server reads markup in the body; asked once per server.
    std::optional<bool> m_bodyMarkup;
};

/// The program's notification service.
inline FreedesktopNotificationsManager &appNotify = FreedesktopNotificationsManager::instance();

} // namespace qv
