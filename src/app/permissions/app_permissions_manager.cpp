/*
 * Logs each permission call and finishes it without waiting, with all flags false from check(),
 * nullopt from both requests and false for contacts.
 */
#include "app/permissions/app_permissions_manager.h"

#include "app/app_logs.h"

namespace qv {

UnsupportedPermissionsManager &UnsupportedPermissionsManager::instance()
{
    // Never deleted, so references to it stay valid while other static objects are destroyed at
    // exit.
    static auto *manager = new UnsupportedPermissionsManager;
    return *manager;
}

QCoro::Task<AppPermissions> UnsupportedPermissionsManager::check()
{
    log.w(this, QStringLiteral("check"));
    co_return AppPermissions {};
}

QCoro::Task<std::optional<AppPermissions>> UnsupportedPermissionsManager::request()
{
    log.w(this, QStringLiteral("request"));
    co_return std::nullopt;
}

QCoro::Task<std::optional<AppDebugPermissions>> UnsupportedPermissionsManager::requestForDebug()
{
    log.w(this, QStringLiteral("requestForDebug"));
    co_return std::nullopt;
}

QCoro::Task<bool> UnsupportedPermissionsManager::isContactsAllowed()
{
    log.w(this, QStringLiteral("isContactsAllowed"));
    co_return false;
}

} // namespace qv
