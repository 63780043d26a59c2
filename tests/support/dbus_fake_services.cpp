/*
 * Stands in for two freedesktop services on a test's bus: a notification server that keeps the
 * calls it gets, and a login manager that only emits signals. Once registered, an object is found
 * under its well-known service name, and QtDBus turns incoming calls into slot calls and emitted
 * signals into bus signals.
 */
#include "support/dbus_fake_services.h"

namespace qv::test {

TestNotificationServer::TestNotificationServer(QObject *parent)
    : QObject(parent)
{ }

bool TestNotificationServer::registerOn(QDBusConnection bus)
{
    // The object goes first, so a client that sees the name appear finds the object there.
    return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

void TestNotificationServer::unregisterFrom(QDBusConnection bus)
{
    bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

uint TestNotificationServer::Notify(const QString &appName, uint, const QString &, const QString &summary,
    const QString &body, const QStringList &actions, const QVariantMap &hints, int)
{
    // With refuseNext at 2, two calls get the error reply and the third is recorded; the refused
    // ones use up no id. The 0 returned is not sent, as the error is already the reply.
    if (refuseNext > 0) {
        --refuseNext;
        ++refused;
        sendErrorReply(QDBusError::Failed, QStringLiteral("refused by the test"));
        return 0;
    }
    const uint id = m_next++;
    received.append({ id, appName, summary, body, actions, hints });
    Q_EMIT notified();
    return id;
}

void TestNotificationServer::CloseNotification(uint id)
{
    // The id is not looked up: an unknown or already closed one is recorded and signalled too.
    closed.append(id);
    Q_EMIT NotificationClosed(id, 3);
}

QStringList TestNotificationServer::GetCapabilities()
{
    QStringList capabilities { QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound") };
    if (bodyMarkup)
        capabilities << QStringLiteral("body-markup");
    return capabilities;
}

QString TestNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("qv-test");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("qv-test-notifications");
}

FakeLogind::FakeLogind(QObject *parent)
    : QObject(parent)
{ }

bool FakeLogind::registerOn(QDBusConnection bus)
{
    return bus.registerObject(
               QStringLiteral("/org/freedesktop/login1"), this, QDBusConnection::ExportAllSignals)
        && bus.registerService(QStringLiteral("org.freedesktop.login1"));
}

} // namespace qv::test
