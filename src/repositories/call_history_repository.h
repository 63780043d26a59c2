#pragma once

#include "models/call_history/call_abstract.h"
#include "services/cache/cache_clock.h"
#include "services/cache/multi_callback_cache.h"
#include "services/helpers/task_scope.h"

#include <QList>

#include <memory>

namespace qv {

class CallHistoryDataProvider;
class ContactBookRepository;
class SettingsDataProvider;
class UserDataProvider;

/**
 * @brief The agent's own calls and the missed calls, each cached for five seconds; the
 * contact book (when there is one and it is cached) names the colleagues among the numbers.
 *
 * The caches outlive the call history page: opening it again within five seconds of a fetch
 * shows the lists without a request. Reads need a stored user; without one they fail with
 * std::runtime_error.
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
    /// The time source of both caches (tests move it on instead of waiting).
    void setClock(CacheClock::Now now) { m_now = std::move(now); }

    /// The agent's own calls through the five-second cache: the held list at once (and a
    /// background refresh once it is older, handed to `onDeferredDone`), or the first fetch.
    QCoro::Task<QList<MyCall>> getCachedMyCallsList(CacheCallback<QList<MyCall>> onDeferredDone = {});
    /// The missed calls through their own five-second cache, as getCachedMyCallsList.
    QCoro::Task<QList<MissedCall>> getCachedMissedCallsList(
        CacheCallback<QList<MissedCall>> onDeferredDone = {});
    /// The agent's own calls of the stored call-history period, fetched now, colleagues named
    /// (the stored user is required; a fetch failure reaches the caller).
    QCoro::Task<QList<MyCall>> getMyCallsList();
    /// The missed calls of the stored period, fetched now, colleagues named.
    QCoro::Task<QList<MissedCall>> getMissedCallsList();

    /// Clears both caches: the next reads fetch again and wait for it.
    QCoro::Task<> refreshCallHistoryCaches();
    QCoro::Task<> dispose();

    /// The rows with the employee's full name in place of an empty client name where the
    /// cached contact book knows the other party (an extension or a SIP name); unchanged
    /// without a cached contact book or on any failure.
    template<class Row> QList<Row> enrichWithEmployeeNames(const QList<Row> &calls) const;

private:
    CacheClock::TimePoint now() const { return m_now(); }

    std::shared_ptr<UserDataProvider> m_userDataProvider;
    std::shared_ptr<SettingsDataProvider> m_settingsDataProvider;
    std::unique_ptr<CallHistoryDataProvider> m_provider;
    ContactBookRepository *m_contactBook = nullptr;
    CacheClock::Now m_now = &CacheClock::systemNow;
    MultiCallbackCache<QList<MyCall>> m_myCallsCache { std::chrono::seconds(5), [this] { return now(); } };
    MultiCallbackCache<QList<MissedCall>> m_missedCallsCache { std::chrono::seconds(5),
        [this] { return now(); } };
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
