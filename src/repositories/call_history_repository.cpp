#include "repositories/call_history_repository.h"

#include "data_providers/api_data_providers/call_history_data_provider.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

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
