#pragma once

#include "data_providers/store_data_providers/store_data_provider.h"
#include "models/app_info.h"

#include <optional>

namespace qv {

/// The build information of the last run, stored under "app_info"; a write's task fails
/// with StoreWriteError when the change could not be kept (a held one is in force, see
/// StoreDataProvider).
class AppInfoDataProvider : public StoreDataProvider
{
public:
    static inline const QString key = QStringLiteral("app_info");

    using StoreDataProvider::StoreDataProvider;

    std::optional<AppInfo> getAppInfo() const;
    QCoro::Task<> setAppInfo(const AppInfo &info);
};

} // namespace qv
