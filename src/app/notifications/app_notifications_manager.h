#pragma once

#include "app/app.h"

#include <QString>

#include <functional>
#include <optional>

namespace qv {

/// What a notification carries beside its texts; every part optional.
struct NotificationPayload
{
    /// Adds the buttons "Accept" and "Decline"; with an id, the notification is recorded.
    bool isIncomingCall = false;
    std::function<void()> acceptCallback;
    std::function<void()> declineCallback;
    std::function<void()> notificationBodyTapCallback;
};

/// Someone interested in notification actions (no one registers on the desktop).
struct NotificationsManagerActionListener
{
    std::function<void(const QString &id, int actionIndex)> onAction;
};

/**
 * @brief The desktop notification service (global `appNotify`).
 */
class AppNotificationsManager : public App
{
    Q_OBJECT

public:
    /// Shows one notification; answers -1.
    virtual QCoro::Task<int> send(QString body, QString title, std::optional<QString> id = {},
        NotificationPayload payload = {}, bool playSound = true)
        = 0;
    /// Closes the incoming-call notification recorded under the id.
    virtual QCoro::Task<> clearByStringId(QString id) = 0;

protected:
    using App::App;
};

} // namespace qv
