/*
 * Reads and writes the stored app info as JSON under one key. When reading, a missing entry and
 * one that cannot be parsed both answer nullopt, the second with an error in the log.
 */
#include "data_providers/store_data_providers/app_info_data_provider.h"

#include "app/app_logs.h"

namespace qv {

std::optional<AppInfo> AppInfoDataProvider::getAppInfo() const
{
    log.d(this, QStringLiteral("getAppInfo"));
    try {
        const auto data = m_storage->get(key);
        if (!data)
            return std::nullopt;
        return AppInfo::fromJson(*data);
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("getAppInfo"), LogError::withStack(error));
        return std::nullopt;
    }
}

QCoro::Task<> AppInfoDataProvider::setAppInfo(const AppInfo &info)
{
    log.d(this, QStringLiteral("setAppInfo"));
    return inForce(m_storage->set(key, info.toJson()), key);
}

} // namespace qv
