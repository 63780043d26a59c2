#pragma once

#include "data_providers/store_data_providers/store_data_provider.h"
#include "models/settings/settings.h"

#include <optional>

namespace qv {

/// The settings, stored under "settings". Reads never fail: an unreadable entry is none.
class SettingsDataProvider : public StoreDataProvider
{
public:
    static inline const QString key = QStringLiteral("settings");

    using StoreDataProvider::StoreDataProvider;

    std::optional<Settings> getSettings() const;
    void setSettings(const Settings &settings);
    void clear();
    void setDefaultSettings();
};

} // namespace qv
