#include "repositories/repository_assembly.h"

#include "api/api_client.h"
#include "app/app_debug.h"
#include "data_providers/api_data_providers/app_backend_data_providers.h"
#include "data_providers/api_data_providers/authentication_api_data_provider.h"
#include "data_providers/api_data_providers/google_sign_in_data_provider.h"
#include "data_providers/events_data_providers/desktop_events_data_provider.h"
#include "data_providers/store_data_providers/app_info_data_provider.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/store_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/app_info_repository.h"
#include "repositories/authentication_repository.h"
#include "repositories/events_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/small_repositories.h"

namespace qv {

namespace {
int g_createdClients = 0;
}

std::unique_ptr<ApiClient> newApiClient()
{
    ++g_createdClients;
    ApiClient::ProxySource proxy;
    if (appDebug.debugLevel() == DebugLevel::admin && appDebug.debugProxy())
        proxy = [] { return appDebug.debugProxy().value_or(QString()); };
    return std::make_unique<ApiClient>(std::move(proxy));
}

int createdApiClients()
{
    return g_createdClients;
}

std::unique_ptr<RepositoryProviders> getRepositoryProviders(std::shared_ptr<LocalStorage> storage)
{
    auto providers = std::make_unique<RepositoryProviders>();
    auto users = std::make_shared<UserDataProvider>(storage);
    auto settings = std::make_shared<SettingsDataProvider>(storage);

    // The order of the entries is the documented order of the repositories; an entry for a
    // repository of a later feature goes in its place.
    providers->add<AuthenticationRepository>([users, settings](RepositoryProviders &) {
        return std::make_unique<AuthenticationRepository>(
            std::make_unique<AuthenticationAPIDataProvider>(newApiClient()), settings, users,
            std::make_unique<GoogleSignInDataProvider>());
    });
    providers->add<EventsRepository>([users](RepositoryProviders &) {
        return std::make_unique<EventsRepository>(users, std::make_unique<EventsDataProvider>());
    });
    providers->add<SettingsRepository>([users, settings](RepositoryProviders &) {
        return std::make_unique<SettingsRepository>(
            settings, users, std::make_shared<CloudSettingsDataProvider>(newApiClient()));
    });
    providers->add<AppInfoRepository>([storage](RepositoryProviders &) {
        return std::make_unique<AppInfoRepository>(std::make_shared<AppInfoDataProvider>(storage));
    });
    providers->add<VersionRepository>([storage](RepositoryProviders &) {
        return std::make_unique<VersionRepository>(std::make_shared<AppInfoDataProvider>(storage),
            std::make_unique<QEVVersionAPIDataProvider>(newApiClient()));
    });
    providers->add<CallStatisticRepository>([users](RepositoryProviders &) {
        return std::make_unique<CallStatisticRepository>(
            std::make_unique<CallStatisticDataProvider>(newApiClient()), users);
    });
    providers->add<RegistryRepository>([storage](RepositoryProviders &) {
        return std::make_unique<RegistryRepository>(std::make_shared<RegistryDataProvider>(storage));
    });
    providers->add<PushApproveRepository>([users](RepositoryProviders &) {
        return std::make_unique<PushApproveRepository>(
            std::make_unique<PushApproveDataProvider>(newApiClient()), users);
    });
    return providers;
}

} // namespace qv
