#pragma once

#include <utility>

#include "services/cache/callback_stack.h"
#include "services/cache/refreshing_cache.h"

namespace qv {

/**
 * @brief Like CallbackCache, but every caller's callback is kept on a stack and all of
 * them are called (last registered first) when a refresh arrives.
 *
 * Callbacks are registered whether or not the value has expired; the same callback (by
 * identity, see CacheCallback) is kept once. A failed refresh empties the cache silently;
 * clear() makes the next get() fetch in the foreground.
 */
template<class T> class MultiCallbackCache : public RefreshingCache<MultiCallbackCache<T>, T>
{
    using Base = RefreshingCache<MultiCallbackCache<T>, T>;

public:
    using typename Base::Fetch;

    explicit MultiCallbackCache(
        std::chrono::seconds lifetime = std::chrono::seconds(5), CacheClock::Now now = &CacheClock::systemNow)
        : Base(lifetime, std::move(now))
    { }

    QCoro::Task<T> get(Fetch fetch, CacheCallback<T> callback = {})
    {
        log.d(this, QStringLiteral("get"));
        if (!this->m_value)
            co_return co_await this->m_scope(this->firstFill(std::move(fetch)));
        m_stack.push(std::move(callback));
        if (isCacheExpired())
            this->refresh(std::move(fetch), [this](const T &) { _loopStack(); }, {});
        // QCoro moves from a non-const lvalue given to co_return: hand it a const one, so
        // the held value stays for the next caller.
        co_return std::as_const(*this->m_value);
    }

    QCoro::Task<> clear()
    {
        log.d(this, QStringLiteral("clear"));
        this->forget();
        co_return;
    }

    QCoro::Task<> dispose()
    {
        log.d(this, QStringLiteral("dispose"));
        this->forget();
        co_return;
    }

    /// No value held, or the value is older than the lifetime.
    bool isCacheExpired() const
    {
        log.d(this, QStringLiteral("isCacheExpired"));
        return !this->m_value || this->olderThanLifetime();
    }

    const CallbackStack<T> &stack() const { return m_stack; }

private:
    void _loopStack()
    {
        log.d(this, QStringLiteral("_loopStack"));
        // A copy: a callback may clear the cache while the others still need the value.
        const T value = *this->m_value;
        while (m_stack.isNotEmpty()) {
            const CacheCallback<T> callback = m_stack.pop();
            if (!callback || !*callback)
                continue;
            try {
                (*callback)(value);
            } catch (...) {
                log.d(this, QStringLiteral("_loopStack"), LogError::withStack(std::current_exception()));
            }
        }
    }

    CallbackStack<T> m_stack;
};

} // namespace qv
