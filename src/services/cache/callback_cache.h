#pragma once

#include <utility>

#include "services/cache/refreshing_cache.h"

namespace qv {

/**
 * @brief A time-limited cache of one value that answers at once and refreshes later.
 *
 * The first get() waits for the fetch (concurrent callers share it). Afterwards get()
 * returns the held value at once; when it is older than the lifetime it starts one
 * background refresh and hands the new value to the deferred callback of the caller that
 * started it. A failed refresh empties the cache. A lifetime of 0 refreshes on every get().
 *
 *     CallbackCache<QList<CustomStatus>> m_statuses { std::chrono::seconds(5) };
 *     // Named first: g++ 12 destroys the temporaries of a co_await expression twice.
 *     Fetch fetch = [this] { return fetchStatuses(); };
 *     Callback deferred = [this](const auto &fresh) { Q_EMIT changed(fresh); };
 *     auto list = co_await m_statuses.get(std::move(fetch), std::move(deferred));
 *
 * The owner disposes the cache when it closes; the destructor cancels what is pending.
 * A caller waiting for a first fetch that is cancelled gets OperationCanceled.
 */
template<class T> class CallbackCache : public RefreshingCache<CallbackCache<T>, T>
{
    using Base = RefreshingCache<CallbackCache<T>, T>;

public:
    using typename Base::Fetch;
    using Callback = std::function<void(const T &)>;

    explicit CallbackCache(std::chrono::seconds lifetime, CacheClock::Now now = &CacheClock::systemNow)
        : Base(lifetime, std::move(now))
    { }

    QCoro::Task<T> get(Fetch fetch, Callback deferred = {})
    {
        log.d(this, QStringLiteral("get"));
        if (!this->m_value)
            co_return co_await this->m_scope(this->firstFill(std::move(fetch)));
        if (_isCacheExpired()) {
            this->refresh(std::move(fetch), std::move(deferred), [this](std::exception_ptr error) {
                log.e(this, QStringLiteral("CancelableOperation:onError"), LogError::withStack(error));
            });
        }
        // QCoro moves from a non-const lvalue given to co_return: hand it a const one, so
        // the held value stays for the next caller.
        co_return std::as_const(*this->m_value);
    }

    /// Cancels what is pending and forgets the value; the next get() fetches again.
    QCoro::Task<> dispose()
    {
        log.d(this, QStringLiteral("dispose"));
        this->forget();
        co_return;
    }

private:
    bool _isCacheExpired() const
    {
        log.d(this, QStringLiteral("_isCacheExpired"));
        if (this->m_lifetime.count() == 0)
            return this->m_storedAt.has_value();
        return this->olderThanLifetime();
    }
};

} // namespace qv
