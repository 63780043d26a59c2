#pragma once

#include "data_providers/store_data_providers/app_info_data_provider.h"

#include <memory>
#include <optional>

namespace qv {

/// The build information of the last run.
class AppInfoRepository
{
public:
    explicit AppInfoRepository(std::shared_ptr<AppInfoDataProvider> appInfoDataProvider);

    std::optional<AppInfo> getAppInfo() const;
    /// Fails with StoreWriteError when the information could not be stored.
    QCoro::Task<> setAppInfo(const AppInfo &info);

private:
    std::shared_ptr<AppInfoDataProvider> m_appInfoDataProvider;
};

/// The registry records; no operations, built with the other repositories.
class RegistryRepository
{
public:
    explicit RegistryRepository(std::shared_ptr<RegistryDataProvider> registryDataProvider)
        : m_registryDataProvider(std::move(registryDataProvider))
    { }

private:
    std::shared_ptr<RegistryDataProvider> m_registryDataProvider;
};

} // namespace qv
