#include "repositories/call_history_repository.h"

#include "app/app_logs.h"
#include "data_providers/api_data_providers/call_history_data_provider.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "models/settings/settings.h"

#include <stdexcept>

namespace qv {

CallHistoryRepository::CallHistoryRepository(std::shared_ptr<UserDataProvider> userDataProvider,
    std::shared_ptr<SettingsDataProvider> settingsDataProvider,
    std::unique_ptr<CallHistoryDataProvider> provider, ContactBookRepository *contactBook)
    : m_userDataProvider(std::move(userDataProvider))
    , m_settingsDataProvider(std::move(settingsDataProvider))
    , m_provider(std::move(provider))
    , m_contactBook(contactBook)
{ }

CallHistoryRepository::~CallHistoryRepository() = default;

QCoro::Task<QList<MyCall>> CallHistoryRepository::getCachedMyCallsList(
    CacheCallback<QList<MyCall>> onDeferredDone)
{
    log.d("CallHistoryRepository", QStringLiteral("getCachedMyCallsList"));
    // Named first: g++ 12 destroys the temporaries of a co_await expression twice.
    decltype(m_myCallsCache)::Fetch fetch = [this] { return getMyCallsList(); };
    co_return co_await m_myCallsCache.get(std::move(fetch), std::move(onDeferredDone));
}

QCoro::Task<QList<MyCall>> CallHistoryRepository::getMyCallsList()
{
    const std::optional<User> user = m_userDataProvider->getUser();
    if (!user)
        throw std::runtime_error("getMyCallsList: no stored user");
    const Settings settings = m_settingsDataProvider->getSettings().value_or(Settings());
    const CallHistorySettings &period = settings.callHistorySettings();
    co_return co_await m_provider->getMyCallList(
        period.periodInDays(), period.callsLimit(), user->extensionNumber(), user->kongAuthKey());
}

QCoro::Task<> CallHistoryRepository::refreshCallHistoryCaches()
{
    co_await m_myCallsCache.clear();
    co_await m_missedCallsCache.clear();
}

QCoro::Task<> CallHistoryRepository::dispose()
{
    co_await m_myCallsCache.dispose();
    co_await m_missedCallsCache.dispose();
}

} // namespace qv
