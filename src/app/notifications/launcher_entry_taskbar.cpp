/*
 * Drives the badge and attention mark of the program's launcher icon through a broadcast D-Bus
 * signal. The setters differ only in the properties they hand to update(), and each sends all
 * three, so nothing of an earlier state remains.
 */
#include "app/notifications/launcher_entry_taskbar.h"

#include "app/app_logs.h"

#include <QDBusMessage>

namespace qv {

LauncherEntryTaskbar::LauncherEntryTaskbar(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{ }

bool LauncherEntryTaskbar::update(const QVariantMap &properties)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        objectPath, QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    signal << appUri << properties;
    // True means the signal was queued on the bus, not that a launcher received it.
    if (!m_bus.send(signal)) {
        log.w(this, QStringLiteral("update: the launcher signal could not be sent"));
        return false;
    }
    return true;
}

void LauncherEntryTaskbar::setNotificationNumber(int number)
{
    log.d(this, QStringLiteral("setNotificationNumber: number:") + QString::number(number));
    // Zero or less asks for attention without a number, while 5 shows a 5 and turns the urgent
    // mark off.
    if (number <= 0) {
        setNotification();
        return;
    }
    update({ { QStringLiteral("count"), qint64(number) }, { QStringLiteral("count-visible"), true },
        { QStringLiteral("urgent"), false } });
}

void LauncherEntryTaskbar::setNotification()
{
    log.d(this, QStringLiteral("setNotification"));
    update({ { QStringLiteral("count"), qint64(0) }, { QStringLiteral("count-visible"), false },
        { QStringLiteral("urgent"), true } });
}

void LauncherEntryTaskbar::clearNotification()
{
    log.d(this, QStringLiteral("clearNotification"));
    update({ { QStringLiteral("count"), qint64(0) }, { QStringLiteral("count-visible"), false },
        { QStringLiteral("urgent"), false } });
}

} // namespace qv
