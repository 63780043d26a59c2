#pragma once

#include "models/call_history/call_abstract.h"
#include "services/cache/multi_callback_cache.h"

#include <QList>
#include <QPointer>

#include <memory>

namespace qv {

class CallHistoryDataProvider;
class ContactBookRepository;
class SettingsDataProvider;
class UserDataProvider;

/**
 * @brief The agent's own calls and the missed calls, each cached for five seconds; the
 * contact book (when there is one) names the numbers.
 */
class CallHistoryRepository
{
public:
    CallHistoryRepository(std::shared_ptr<UserDataProvider> userDataProvider,
        std::shared_ptr<SettingsDataProvider> settingsDataProvider,
        std::unique_ptr<CallHistoryDataProvider> provider, ContactBookRepository *contactBook);
    ~CallHistoryRepository();

    CallHistoryDataProvider *provider() const { return m_provider.get(); }
    /// The contact book looked up at creation; null when there was none.
    ContactBookRepository *contactBook() const { return m_contactBook; }

    /// The agent's own calls through the five-second cache: the held list at once (and a
    /// background refresh once it is older, handed to `onDeferredDone`), or the first fetch.
    QCoro::Task<QList<MyCall>> getCachedMyCallsList(CacheCallback<QList<MyCall>> onDeferredDone = {});
    /// The agent's own calls of the stored call-history period, fetched now (the stored user
    /// and settings are required; a fetch failure reaches the caller).
    QCoro::Task<QList<MyCall>> getMyCallsList();

    /// Clears both caches: the next reads fetch again.
    QCoro::Task<> refreshCallHistoryCaches();
    QCoro::Task<> dispose();

private:
    std::shared_ptr<UserDataProvider> m_userDataProvider;
    std::shared_ptr<SettingsDataProvider> m_settingsDataProvider;
    std::unique_ptr<CallHistoryDataProvider> m_provider;
    ContactBookRepository *m_contactBook = nullptr;
    MultiCallbackCache<QList<MyCall>> m_myCallsCache { std::chrono::seconds(5) };
    MultiCallbackCache<QList<MissedCall>> m_missedCallsCache { std::chrono::seconds(5) };
};

} // namespace qv
