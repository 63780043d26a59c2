#pragma once

#include "app/app_logs.h"
#include "services/cache/cache_clock.h"
#include "services/cache/cancelable_operation.h"

#include <chrono>
#include <functional>
#include <optional>

namespace qv {

/**
 * @brief What the refreshing caches share: one value with the moment it was stored, the
 * first fetch that concurrent callers wait on together, and at most one background refresh.
 *
 * `Cache` is the concrete cache (its name goes into the log lines); it decides when a value
 * has expired and what happens when a refresh ends. The fetches are the cache's work (its
 * scope): when the cache goes, what is pending is cancelled and no refresh ends in it.
 */
template<class Cache, class T> class RefreshingCache
{
public:
    using Fetch = std::function<QCoro::Task<T>()>;

    RefreshingCache(const RefreshingCache &) = delete;
    RefreshingCache &operator=(const RefreshingCache &) = delete;

    bool hasValue() const { return m_value.has_value(); }
    /// The value held now, expired or not (none before the first fill).
    const std::optional<T> &cachedValue() const { return m_value; }
    std::chrono::seconds lifetime() const { return m_lifetime; }

protected:
    RefreshingCache(std::chrono::seconds lifetime, CacheClock::Now now)
        : m_lifetime(lifetime)
        , m_now(std::move(now))
    { }

    ~RefreshingCache()
    {
        m_scope.end();
        if (m_pending)
            m_pending->cancel();
    }

    const Cache *self() const { return static_cast<const Cache *>(this); }

    /// The value of the first fetch: this caller's, or the one another caller started.
    QCoro::Task<T> firstFill(Fetch fetch)
    {
        if (_isNewOperationAllowed() || !m_filling) {
            auto operation = CancelableOperation<T>::start(m_scope, std::move(fetch));
            m_pending = operation.state();
            m_filling = operation;
        }
        const CancelableOperation<T> filling = *m_filling;
        T value = co_await m_scope(filling.value());
        if (filling.state() == m_pending && !m_value)
            _updateCache(value);
        co_return value;
    }

    /// Starts a background refresh unless one is running; `onValue` runs after the new value
    /// is stored, `onError` when a refresh fails, before the cache is emptied.
    void refresh(
        Fetch fetch, std::function<void(const T &)> onValue, std::function<void(std::exception_ptr)> onError)
    {
        if (!_isNewOperationAllowed())
            return;
        auto operation = CancelableOperation<T>::start(m_scope, std::move(fetch));
        m_filling.reset();
        auto next = operation.then(
            m_scope,
            [this, onValue = std::move(onValue)](const T &value) {
                _updateCache(value);
                if (onValue)
                    onValue(value);
            },
            [this, onError = std::move(onError)](std::exception_ptr error) {
                if (onError)
                    onError(error);
                forget();
            });
        m_pending = next.state();
    }

    /// Older than the lifetime (a value without a storage time never expires).
    bool olderThanLifetime() const
    {
        if (!m_storedAt)
            return false;
        return m_now() > *m_storedAt + m_lifetime;
    }

    void forget()
    {
        if (m_pending)
            m_pending->cancel();
        m_pending.reset();
        m_filling.reset();
        m_value.reset();
        m_storedAt.reset();
    }

    void _updateCache(const T &value)
    {
        log.d(self(), QStringLiteral("_updateCache"));
        m_value = value;
        m_storedAt = m_now();
    }

    bool _isNewOperationAllowed() const
    {
        log.d(self(), QStringLiteral("_isNewOperationAllowed"));
        return !m_pending || m_pending->isCompleted() || m_pending->isCanceled();
    }

    std::chrono::seconds m_lifetime;
    CacheClock::Now m_now;
    std::shared_ptr<OperationState> m_pending;
    std::optional<CancelableOperation<T>> m_filling; // the pending first fetch
    std::optional<T> m_value;
    std::optional<CacheClock::TimePoint> m_storedAt;
    /// Its fetches; ended first when the cache goes (see the destructor).
    TaskScope m_scope;
};

} // namespace qv
