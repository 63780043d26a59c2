#pragma once

// Desktop stand-in for the mobile editions' runtime permission prompts; the desktop asks for no permissions.

#include "app/app.h"

#include <optional>

namespace qv {

/// The five permission flags that the permission centre shows.
struct AppPermissions
{
    bool microphone = false;
    bool notification = false;
    bool contacts = false;
    bool phone = false;
    bool systemAlertWindow = false;

    bool operator==(const AppPermissions &) const = default;
};

/// The result of the debug screen's permission request.
struct AppDebugPermissions
{
    AppPermissions permissions;
    bool operator==(const AppDebugPermissions &) const = default;
};

/// Runtime permissions of the mobile editions; on the desktop a placeholder.
class AppPermissionsManager : public App
{
    Q_OBJECT

public:
    virtual QCoro::Task<AppPermissions> check() = 0;
    virtual QCoro::Task<std::optional<AppPermissions>> request() = 0;
    virtual QCoro::Task<std::optional<AppDebugPermissions>> requestForDebug() = 0;
    virtual QCoro::Task<bool> isContactsAllowed() = 0;

protected:
    using App::App;
};

/// The desktop's placeholder: warns and answers nothing of substance.
class UnsupportedPermissionsManager : public AppPermissionsManager
{
    Q_OBJECT

public:
    static UnsupportedPermissionsManager &instance();

    QCoro::Task<AppPermissions> check() override;
    QCoro::Task<std::optional<AppPermissions>> request() override;
    QCoro::Task<std::optional<AppDebugPermissions>> requestForDebug() override;
    QCoro::Task<bool> isContactsAllowed() override;

protected:
    QCoro::Task<bool> initialization() override { co_return false; }

private:
    UnsupportedPermissionsManager() = default;
};

inline AppPermissionsManager &appPermissionsManager = UnsupportedPermissionsManager::instance();

} // namespace qv
