#include "repositories/settings_repository.h"

#include "app/app_logs.h"
#include "data_providers/api_data_providers/app_backend_data_providers.h"

namespace qv {

SettingsRepository::SettingsRepository(std::shared_ptr<SettingsDataProvider> settingsDataProvider,
    std::shared_ptr<UserDataProvider> userDataProvider,
    std::shared_ptr<CloudSettingsDataProvider> cloudSettingsDataProvider)
    : m_settingsDataProvider(std::move(settingsDataProvider))
    , m_userDataProvider(std::move(userDataProvider))
    , m_cloudSettingsDataProvider(std::move(cloudSettingsDataProvider))
{ }

Settings SettingsRepository::getSettings() const
{
    log.d(this, QStringLiteral("getSettings"));
    return m_settingsDataProvider->getSettings().value_or(Settings::defaultState());
}

QCoro::Task<> SettingsRepository::setSettings(const Settings &settings)
{
    log.d(this, QStringLiteral("setSettings"));
    return m_settingsDataProvider->setSettings(settings);
}

QCoro::Task<std::optional<bool>> SettingsRepository::saveSettingsToCloud()
{
    log.d(this, QStringLiteral("saveSettingsToCloud"));
    if (!m_userDataProvider || !m_cloudSettingsDataProvider)
        co_return std::nullopt;
    try {
        const Settings settings = getSettings();
        const auto user = m_userDataProvider->getUser();
        if (!user)
            throw std::runtime_error("no stored user");
        co_return co_await m_scope(
            m_cloudSettingsDataProvider->saveSettingsToCloud(user->username(), settings));
    } catch (const OwnerGone &) {
        throw;
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("saveSettingsToCloud"), LogError::withStack(error));
    }
    co_return std::nullopt;
}

} // namespace qv
