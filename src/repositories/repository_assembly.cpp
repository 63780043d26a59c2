/*
 * Wires the application's repositories together over one LocalStorage. getRepositoryProviders()
 * makes the store accesses and providers that several objects share, then registers one factory
 * for each repository type; the factories capture what they need and create the rest themselves.
 * HTTP clients come from newApiClient(), which also counts them, and SIP agents from
 * newSipUserAgent(), whose agents all use the single engine of appMediaEngine(). The order of the
 * entries matters where one factory looks up another repository.
 */
#include "repositories/repository_assembly.h"

#include "api/api_client.h"
#include "app/app_config.h"
#include "app/app_debug.h"
#include "app/app_version.h"
#include "app/notifications/launcher_entry_taskbar.h"
#include "data_providers/api_data_providers/app_backend_data_providers.h"
#include "data_providers/api_data_providers/authentication_api_data_provider.h"
#include "data_providers/api_data_providers/call_history_data_provider.h"
#include "data_providers/api_data_providers/clients_on_site_data_provider.h"
#include "data_providers/api_data_providers/departments_data_provider.h"
#include "data_providers/api_data_providers/employees_api_data_provider.h"
#include "data_providers/api_data_providers/google_sign_in_data_provider.h"
#include "data_providers/api_data_providers/inside_info_api_data_provider.h"
#include "data_providers/api_data_providers/messenger_api_data_provider.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/api_data_providers/power_dialer_api_data_provider.h"
#include "data_providers/api_data_providers/status/custom_status_data_provider.h"
#include "data_providers/api_data_providers/status/vyt_api_data_provider.h"
#include "data_providers/events_data_providers/desktop_events_data_provider.h"
#include "data_providers/media_data_providers/base_media_data_provider.h"
#include "data_providers/media_data_providers/media_data_provider.h"
#include "data_providers/store_data_providers/app_info_data_provider.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/store_data_provider.h"
#include "data_providers/store_data_providers/unsent_replies_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "data_providers/system_data_providers/audio_devices_data_provider.h"
#include "media/media_device_selection.h"
#include "media/media_engine_choice.h"
#include "repositories/api_user_status_backend.h"
#include "repositories/app_info_repository.h"
#include "repositories/audio_device_repository.h"
#include "repositories/authentication_repository.h"
#include "repositories/call_control_repository.h"
#include "repositories/call_history_repository.h"
#include "repositories/clients_on_site_repository.h"
#include "repositories/contact_book_repository.h"
#include "repositories/events_repository.h"
#include "repositories/inside_info_repository.h"
#include "repositories/media_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/mini_crm_repository.h"
#include "repositories/notification_taskbar_repository.h"
#include "repositories/power_dialer_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/sip_ua_repository.h"
#include "repositories/small_repositories.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"
#include "sip/sip_user_agent_impl.h"

namespace qv {

namespace {
// Counts the clients ever made by newApiClient(), not those still alive: nothing lowers it. It is
// a plain int without locking, so clients should be created on one thread.
int g_createdClients = 0;
}

std::unique_ptr<ApiClient> newApiClient()
{
    ++g_createdClients;
    ApiClient::ProxySource proxy;
    // Whether a client gets a proxy source is settled when it is created: one made without admin
    // level or a proxy set keeps an empty source. The address itself is read at each call of the
    // lambda, so a change from proxy A to proxy B reaches existing clients, and a proxy removed
    // later gives an empty string instead of an access to a missing value.
    if (appDebug.debugLevel() == DebugLevel::admin && appDebug.debugProxy())
        proxy = [] { return appDebug.debugProxy().value_or(QString()); };
    return std::make_unique<ApiClient>(std::move(proxy));
}

int createdApiClients()
{
    return g_createdClients;
}

// The engine is built at the first call, and C++ makes that initialisation safe against concurrent
// first calls. The choice is made just once, so a later change of the environment has no effect in
// this process. The reference stays valid until static objects are destroyed, so agents that use
// the engine must be gone by then.
MediaEngine &appMediaEngine()
{
    // One engine for the process, the one QV_MEDIA_ENGINE names: its media thread or GStreamer
    // is set up once and calls share it.
    static const std::unique_ptr<MediaEngine> engine = makeMediaEngine(mediaEngineKindFromEnvironment());
    return *engine;
}

std::unique_ptr<SipUserAgent> newSipUserAgent()
{
    auto agent = std::make_unique<SipUserAgentImpl>(appMediaEngine());
    // The agent's own SIP trace goes to the log only while the SIP-log flag is on.
    agent->setTraceEnabled(appDebug.sipLogs());
    return agent;
}

std::unique_ptr<RepositoryProviders> getRepositoryProviders(const std::shared_ptr<LocalStorage> &storage)
{
    auto providers = std::make_unique<RepositoryProviders>();
    // Each factory that needs these two captures the shared pointer by value, so the repositories
    // work on the same access objects, and what one stores through them the others can read.
    auto users = std::make_shared<UserDataProvider>(storage);
    auto settings = std::make_shared<SettingsDataProvider>(storage);
    // These two clients are made right here, while the others are made inside the factories: a
    // call of this function raises createdApiClients() by 2 before any factory has run.
    auto clientsOnSite = std::make_shared<ClientsOnSiteDataProvider>(newApiClient());
    auto vyt = std::make_shared<VYTAPIDataProvider>(newApiClient());

    // The providers release their repositories in the reverse order of these entries. The
    // call-history and the telephony-data repositories keep a pointer to the contact book, so
    // the contact book comes before them and goes after them. The other entries share only
    // the store accesses and providers made above, which outlive every entry: their order
    // does not matter. A new entry goes after every repository that its factory looks up.
    providers->add<UserRepository>([users, vyt](RepositoryProviders &) {
        // The backend joins two providers: the shared one made above and a status provider with a
        // client of its own, made when the factory runs.
        auto statuses = std::make_shared<CustomStatusDataProvider>(newApiClient());
        return std::make_unique<UserRepository>(users, std::make_shared<ApiUserStatusBackend>(vyt, statuses));
    });
    providers->add<AuthenticationRepository>([users, settings](RepositoryProviders &) {
        return std::make_unique<AuthenticationRepository>(
            std::make_unique<AuthenticationAPIDataProvider>(newApiClient()), settings, users,
            std::make_unique<GoogleSignInDataProvider>());
    });
    providers->add<MessengerAPIRepository>([users, storage](RepositoryProviders &) {
        // Two separate clients, one for the messenger service and one for the mini-CRM. The unsent
        // replies are kept through the same storage object that the user access is built on.
        return std::make_unique<MessengerAPIRepository>(users,
            std::make_unique<MessengerAPIDataProvider>(newApiClient()),
            std::make_unique<MiniCrmAPIDataProvider>(newApiClient()), &CacheClock::systemNow,
            std::make_shared<UnsentRepliesDataProvider>(storage));
    });
    // EventsDataProvider is built without newApiClient(), so this entry does not add to the client
    // count.
    providers->add<EventsRepository>([users](RepositoryProviders &) {
        return std::make_unique<EventsRepository>(users, std::make_unique<EventsDataProvider>());
    });
    providers->add<ClientsOnSiteRepository>([users, clientsOnSite](RepositoryProviders &) {
        // Hands over the provider made above instead of a new one, so no client is created when
        // this factory runs.
        return std::make_unique<ClientsOnSiteRepository>(users, clientsOnSite);
    });
    providers->add<SIPUARepository>([users, settings](RepositoryProviders &) {
        // The repository gets functions, not values: the user, settings, debug level and agent
        // name are looked up whenever it asks, so a sign-in or a changed setting after its
        // creation is seen.
        SIPUARepository::Sources sources;
        sources.user = [users] { return users->getUser(); };
        sources.settings = [settings] { return settings->getSettings(); };
        sources.debugLevel = [] { return appDebug.debugLevel(); };
        sources.sipUserAgent = [] { return appVersion.sipUserAgent(); };
        // the build's own values until a stage is set (as the debug level does)
        sources.stunServers = [] {
            // Decided anew at each call, so the list changes as soon as a stage is set; hasStage()
            // is tested first because stage() is meant to be read only when there is one.
            return appConfig.hasStage() ? appConfig.stage().stunServers() : ProdStage().stunServers();
        };
        // Passed as a function, so the repository can make an agent when it needs one, and each
        // agent takes the SIP-log flag as it stands at that moment.
        return std::make_unique<SIPUARepository>(std::move(sources), &newSipUserAgent);
    });
    // Employees, departments and the mini-CRM each get their own client, so running this factory
    // raises the count by 3.
    providers->add<ContactBookRepository>([users](RepositoryProviders &) {
        return std::make_unique<ContactBookRepository>(users,
            std::make_unique<EmployeesAPIDataProvider>(newApiClient()),
            std::make_unique<DepartmentsDataProvider>(newApiClient()),
            std::make_unique<MiniCrmAPIDataProvider>(newApiClient()));
    });
    providers->add<CallHistoryRepository>([users, settings](RepositoryProviders &all) {
        // `all` is the registry these entries are added to, so the lookup yields the contact book
        // registered above, not a second one with its own state.
        return std::make_unique<CallHistoryRepository>(users, settings,
            std::make_unique<CallHistoryDataProvider>(newApiClient()), all.lookup<ContactBookRepository>());
    });
    providers->add<InsideInfoRepository>([users, settings](RepositoryProviders &) {
        return std::make_unique<InsideInfoRepository>(users, settings,
            std::make_unique<InsideInfoAPIDataProvider>(newApiClient()),
            std::make_unique<MiniCrmAPIDataProvider>(newApiClient()));
    });
    providers->add<SettingsRepository>([users, settings](RepositoryProviders &) {
        return std::make_unique<SettingsRepository>(
            settings, users, std::make_shared<CloudSettingsDataProvider>(newApiClient()));
    });
    providers->add<AppInfoRepository>([storage](RepositoryProviders &) {
        return std::make_unique<AppInfoRepository>(std::make_shared<AppInfoDataProvider>(storage));
    });
    providers->add<VersionRepository>([storage](RepositoryProviders &) {
        // This is a separate AppInfoDataProvider from the one AppInfoRepository gets; what the two
        // have in common is the storage beneath them.
        return std::make_unique<VersionRepository>(std::make_shared<AppInfoDataProvider>(storage),
            std::make_unique<QEVVersionAPIDataProvider>(newApiClient()));
    });
    providers->add<CallStatisticRepository>([users](RepositoryProviders &) {
        return std::make_unique<CallStatisticRepository>(
            std::make_unique<CallStatisticDataProvider>(newApiClient()), users);
    });
    providers->add<NotificationTaskbarRepository>([](RepositoryProviders &) {
        // The taskbar object is made inside the factory and no other entry here receives it, so it
        // belongs to this repository.
        return std::make_unique<NotificationTaskbarRepository>(std::make_shared<LauncherEntryTaskbar>());
    });
    providers->add<AudioDeviceRepository>([](RepositoryProviders &) {
        return std::make_unique<AudioDeviceRepository>(AudioDevicesDataProvider::create(appMediaDevices));
    });
    providers->add<TelephonyDataStoreRepository>([](RepositoryProviders &all) {
        // The same contact book that the call history receives, so this entry too must stay below
        // the ContactBookRepository one.
        return std::make_unique<TelephonyDataStoreRepository>(all.lookup<ContactBookRepository>());
    });
    providers->add<MiniCrmRepository>([users](RepositoryProviders &) {
        // One of four mini-CRM providers made in this function, each with its own client. All four
        // go with the same `users` object, so a token renewed through one is stored where the
        // others look for it. No clock is given, so the default applies.
        return std::make_unique<MiniCrmRepository>(
            users, std::make_unique<MiniCrmAPIDataProvider>(newApiClient()));
    });
    providers->add<PowerDialerRepository>([users](RepositoryProviders &) {
        // Gets the access to the user, not a user: nobody needs to be signed in when the
        // repository is built.
        return std::make_unique<PowerDialerRepository>(
            users, std::make_unique<PowerDialerAPIDataProvider>(newApiClient()));
    });
    providers->add<CallControlRepository>([users](RepositoryProviders &) {
        return std::make_unique<CallControlRepository>(
            users, std::make_unique<CallControlAPIDataProvider>(newApiClient()));
    });
    providers->add<RegistryRepository>([storage](RepositoryProviders &) {
        return std::make_unique<RegistryRepository>(std::make_shared<RegistryDataProvider>(storage));
    });
    providers->add<MediaRepository>([users](RepositoryProviders &) {
        return std::make_unique<MediaRepository>(users, MediaDataProvider::create());
    });
    providers->add<PushApproveRepository>([users](RepositoryProviders &) {
        return std::make_unique<PushApproveRepository>(
            std::make_unique<PushApproveDataProvider>(newApiClient()), users);
    });
    // The local shared pointers end here; the copies captured in the factories keep the shared
    // providers alive for as long as the registry holds those factories.
    return providers;
}

} // namespace qv
