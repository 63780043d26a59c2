/*
 * Keeps the settings as one JSON entry of the shared store, turning a failed read into no settings
 * and passing each write through inForce.
 */
#include "data_providers/store_data_providers/settings_data_provider.h"

#include "app/app_logs.h"

namespace qv {

std::optional<Settings> SettingsDataProvider::getSettings() const
{
    log.d(this, QStringLiteral("getSettings"));
    try {
        const auto data = m_storage->get(key);
        // No entry and an unreadable one look the same to the caller; only the second leaves an
        // error in the log.
        if (!data)
            return std::nullopt;
        return Settings::fromJson(*data);
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("getSettings"), LogError::withStack(error));
        return std::nullopt;
    }
}

QCoro::Task<> SettingsDataProvider::setSettings(const Settings &settings)
{
    log.d(this, QStringLiteral("setSettings"));
    return inForce(m_storage->set(key, settings.toJson()), key);
}

QCoro::Task<> SettingsDataProvider::clear()
{
    log.d(this, QStringLiteral("clear"));
    return inForce(m_storage->remove(key), key);
}

QCoro::Task<> SettingsDataProvider::setDefaultSettings()
{
    log.d(this, QStringLiteral("setDefaultSettings"));
    // Writes the defaults as an ordinary entry, so a later getSettings finds a value instead of
    // none.
    return setSettings(Settings::defaultState());
}

} // namespace qv
