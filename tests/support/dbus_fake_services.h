#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace qv::test {

/// One Notify call as the test notification server received it.
struct ReceivedNotification
{
    uint id = 0;
    QString appName;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

/**
 * @brief A freedesktop notification server for tests: records Notify and CloseNotification
 * calls and emits ActionInvoked and NotificationClosed when the test says so. It refuses
 * the next `refuseNext` Notify calls with an error reply (those are not recorded).
 */
class TestNotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit TestNotificationServer(QObject *parent = nullptr);

    /// Registers the object and the service name on `bus`.
    bool registerOn(QDBusConnection bus);
    void unregisterFrom(QDBusConnection bus);

    QList<ReceivedNotification> received;
    QList<uint> closed;
    int refuseNext = 0;
    int refused = 0;
    bool bodyMarkup = false; ///< lists "body-markup" among its capabilities

    void invokeAction(uint id, const QString &key) { Q_EMIT ActionInvoked(id, key); }

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
        const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
    void notified();

private:
    uint m_next = 1;
};

/// A stand-in for logind's manager object that emits the sleep and shutdown signals.
class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    explicit FakeLogind(QObject *parent = nullptr);
    bool registerOn(QDBusConnection bus);

    void sleep(bool start) { Q_EMIT PrepareForSleep(start); }
    void shutdown(bool start) { Q_EMIT PrepareForShutdown(start); }

Q_SIGNALS:
    void PrepareForSleep(bool start);
    void PrepareForShutdown(bool start);
};

} // namespace qv::test
