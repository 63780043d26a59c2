#pragma once

// Desktop stand-in for the mobile editions' push tokens (FCM, APNs); the desktop has its event channels.

#include "app/app.h"

#include <QString>

#include <functional>
#include <optional>

namespace qv {

/// Listener of push-token changes (mobile editions only).
struct AppPushManagerListener
{
    std::function<void(const QString &token)> onTokenChanged;
};

/// Push tokens of the mobile editions; on the desktop a placeholder.
class AppPushManager : public App
{
    Q_OBJECT

public:
    virtual QCoro::Task<std::optional<QString>> getPushToken() = 0;

protected:
    using App::App;
};

/// The desktop's placeholder: warns and answers nothing.
class UnsupportedPushManager : public AppPushManager
{
    Q_OBJECT

public:
    static UnsupportedPushManager &instance();

    bool isPlatformCompliant() const override;
    QCoro::Task<std::optional<QString>> getPushToken() override;

protected:
    QCoro::Task<bool> initialization() override { co_return false; }

private:
    UnsupportedPushManager() = default;
};

inline AppPushManager &appPushManager = UnsupportedPushManager::instance();

} // namespace qv
