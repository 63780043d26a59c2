#pragma once

#include "data_providers/store_data_providers/store_data_provider.h"
#include "models/app_info.h"

#include <optional>

namespace qv {

/// The build information of the last run, stored under "app_info".
class AppInfoDataProvider : public StoreDataProvider
{
public:
    static inline const QString key = QStringLiteral("app_info");

    using StoreDataProvider::StoreDataProvider;

    std::optional<AppInfo> getAppInfo() const;
    void setAppInfo(const AppInfo &info);
};

} // namespace qv
