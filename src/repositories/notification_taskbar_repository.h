#pragma once

#include <memory>

namespace qv {

class LauncherEntryTaskbar;

/// The counter badge of the launcher button, for the main page's controller.
class NotificationTaskbarRepository
{
public:
    explicit NotificationTaskbarRepository(std::shared_ptr<LauncherEntryTaskbar> taskbar);

    void setNotificationNumber(int number);
    void clearNotification();

private:
    std::shared_ptr<LauncherEntryTaskbar> m_taskbar;
};

} // namespace qv
