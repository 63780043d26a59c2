/*
 * Passes the launcher badge's count, and the request to clear it, straight on to the shared
 * LauncherEntryTaskbar after logging the call. No count is held here, so neither method depends on
 * an earlier call.
 */
#include "repositories/notification_taskbar_repository.h"

#include "app/app_logs.h"
#include "app/notifications/launcher_entry_taskbar.h"

namespace qv {

NotificationTaskbarRepository::NotificationTaskbarRepository(std::shared_ptr<LauncherEntryTaskbar> taskbar)
    : m_taskbar(std::move(taskbar))
{ }

void NotificationTaskbarRepository::setNotificationNumber(int number)
{
    log.d(this, QStringLiteral("setNotificationNumber: number:") + QString::number(number));
    m_taskbar->setNotificationNumber(number);
}

void NotificationTaskbarRepository::clearNotification()
{
    log.d(this, QStringLiteral("clearNotification"));
    m_taskbar->clearNotification();
}

} // namespace qv
