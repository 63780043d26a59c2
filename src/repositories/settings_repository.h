#pragma once

#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "services/helpers/task_scope.h"

#include <memory>
#include <optional>

namespace qv {

class CloudSettingsDataProvider;

/**
 * @brief The settings with the defaults in place of a missing or unreadable document, and
 * their upload to the service (only when built with the user and the cloud provider).
 */
class SettingsRepository
{
public:
    explicit SettingsRepository(std::shared_ptr<SettingsDataProvider> settingsDataProvider,
        std::shared_ptr<UserDataProvider> userDataProvider = {},
        std::shared_ptr<CloudSettingsDataProvider> cloudSettingsDataProvider = {});

    Settings getSettings() const;
    /// Fails with StoreWriteError when the settings could not be stored (they stay as they were).
    QCoro::Task<> setSettings(const Settings &settings);
    /// Whether the service accepted the upload; none without the providers or on an error.
    QCoro::Task<std::optional<bool>> saveSettingsToCloud();

private:
    std::shared_ptr<SettingsDataProvider> m_settingsDataProvider;
    std::shared_ptr<UserDataProvider> m_userDataProvider;
    std::shared_ptr<CloudSettingsDataProvider> m_cloudSettingsDataProvider;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
