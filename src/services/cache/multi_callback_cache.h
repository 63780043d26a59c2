#pragma once

#include "app/app_logs.h"
#include "services/cache/cache_clock.h"
#include "services/cache/callback_stack.h"
#include "services/cache/cancelable_operation.h"

#include <chrono>
#include <functional>
#include <optional>

namespace qv {

/**
 * @brief Like CallbackCache, but every caller's callback is kept on a stack and all of
 * them are called (last registered first) when a refresh arrives.
 *
 * Callbacks are registered whether or not the value has expired; the same callback (by
 * identity, see CacheCallback) is kept once. A failed refresh empties the cache silently;
 * clear() makes the next get() fetch in the foreground.
 */
template<class T> class MultiCallbackCache
{
public:
    using Fetch = std::function<QCoro::Task<T>()>;

    explicit MultiCallbackCache(
        std::chrono::seconds lifetime = std::chrono::seconds(5), CacheClock::Now now = &CacheClock::systemNow)
        : m_lifetime(lifetime)
        , m_now(std::move(now))
    { }

    ~MultiCallbackCache()
    {
        if (m_pending)
            m_pending->cancel();
    }

    MultiCallbackCache(const MultiCallbackCache &) = delete;
    MultiCallbackCache &operator=(const MultiCallbackCache &) = delete;

    QCoro::Task<T> get(Fetch fetch, CacheCallback<T> callback = {})
    {
        log.d(this, QStringLiteral("get"));
        if (!m_value) {
            if (_isNewOperationAllowed() || !m_filling) {
                auto operation = CancelableOperation<T>::start(std::move(fetch));
                m_pending = operation.state();
                m_filling = operation;
            }
            const CancelableOperation<T> filling = *m_filling;
            T value = co_await filling.value();
            if (filling.state() == m_pending && !m_value)
                _updateCache(value);
            co_return value;
        }
        m_stack.push(std::move(callback));
        if (isCacheExpired() && _isNewOperationAllowed()) {
            auto operation = CancelableOperation<T>::start(std::move(fetch));
            m_filling.reset();
            auto next = operation.then(
                [this](const T &value) {
                    _updateCache(value);
                    _loopStack();
                },
                [this](std::exception_ptr) { forget(); });
            m_pending = next.state();
        }
        co_return *m_value;
    }

    QCoro::Task<> clear()
    {
        log.d(this, QStringLiteral("clear"));
        forget();
        co_return;
    }

    QCoro::Task<> dispose()
    {
        log.d(this, QStringLiteral("dispose"));
        forget();
        co_return;
    }

    /// No value held, or the value is older than the lifetime.
    bool isCacheExpired() const
    {
        log.d(this, QStringLiteral("isCacheExpired"));
        if (!m_value)
            return true;
        if (!m_storedAt)
            return false;
        return m_now() > *m_storedAt + m_lifetime;
    }

    bool hasValue() const { return m_value.has_value(); }
    const CallbackStack<T> &stack() const { return m_stack; }

private:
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
        log.d(this, QStringLiteral("_updateCache"));
        m_value = value;
        m_storedAt = m_now();
    }

    bool _isNewOperationAllowed() const
    {
        log.d(this, QStringLiteral("_isNewOperationAllowed"));
        return !m_pending || m_pending->isCompleted() || m_pending->isCanceled();
    }

    void _loopStack()
    {
        log.d(this, QStringLiteral("_loopStack"));
        // A copy: a callback may clear the cache while the others still need the value.
        const T value = *m_value;
        while (m_stack.isNotEmpty()) {
            const CacheCallback<T> callback = m_stack.pop();
            if (!callback || !*callback)
                continue;
            try {
                (*callback)(value);
            } catch (const std::exception &error) {
                log.d(this, QStringLiteral("_loopStack"), LogError::withStack(error));
            } catch (...) {
                log.d(this, QStringLiteral("_loopStack"),
                    LogError(QStringLiteral("unknown error"), currentStackTrace()));
            }
        }
    }

    std::chrono::seconds m_lifetime;
    CacheClock::Now m_now;
    CallbackStack<T> m_stack;
    std::shared_ptr<OperationState> m_pending;
    std::optional<CancelableOperation<T>> m_filling;
    std::optional<T> m_value;
    std::optional<CacheClock::TimePoint> m_storedAt;
};

} // namespace qv
