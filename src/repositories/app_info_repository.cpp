/*
 * Reads and stores the build information through a shared provider, logging each call before it is
 * forwarded and handing results and failures on unchanged.
 */
#include "repositories/app_info_repository.h"

#include "app/app_logs.h"

namespace qv {

AppInfoRepository::AppInfoRepository(std::shared_ptr<AppInfoDataProvider> appInfoDataProvider)
    : m_appInfoDataProvider(std::move(appInfoDataProvider))
{ }

std::optional<AppInfo> AppInfoRepository::getAppInfo() const
{
    log.d(this, QStringLiteral("getAppInfo"));
    return m_appInfoDataProvider->getAppInfo();
}

QCoro::Task<> AppInfoRepository::setAppInfo(const AppInfo &info)
{
    log.d(this, QStringLiteral("setAppInfo"));
    // Not a coroutine: the caller gets the provider's own task and awaits that.
    return m_appInfoDataProvider->setAppInfo(info);
}

} // namespace qv
