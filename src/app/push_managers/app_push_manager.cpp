/*
 * Logs each call and reports no push support: the platform check is false and the token is
 * nullopt.
 */
#include "app/push_managers/app_push_manager.h"

#include "app/app_logs.h"

namespace qv {

UnsupportedPushManager &UnsupportedPushManager::instance()
{
    // Never deleted, so references outlast static destruction.
    static auto *manager = new UnsupportedPushManager;
    return *manager;
}

bool UnsupportedPushManager::isPlatformCompliant() const
{
    log.w(this, QStringLiteral("isPlatformCompliant"));
    return false;
}

QCoro::Task<std::optional<QString>> UnsupportedPushManager::getPushToken()
{
    log.w(this, QStringLiteral("getPushToken"));
    co_return std::nullopt;
}

} // namespace qv
