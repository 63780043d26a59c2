#pragma once

#include "data_providers/store_data_providers/store_data_provider.h"
#include "models/settings/settings.h"

#include <optional>

namespace qv {

/**
 * @brief The settings, stored under "settings". Reads never fail: an unreadable entry is
 * none. A write's task fails with StoreWriteError when the change could not be kept; a
 * change the store holds until the keyring answers counts as in force (StoreDataProvider).
 */
class SettingsDataProvider : public StoreDataProvider
{
public:
    static inline const QString key = QStringLiteral("settings");

    using StoreDataProvider::StoreDataProvider;

    std::optional<Settings> getSettings() const;
    QCoro::Task<> setSettings(const Settings &settings);
    QCoro::Task<> clear();
    QCoro::Task<> setDefaultSettings();
};

} // namespace qv
