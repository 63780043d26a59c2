#pragma once

#include "app/app_logs.h"
#include "services/cache/cache_clock.h"
#include "services/cache/cancelable_operation.h"

#include <chrono>
#include <functional>
#include <optional>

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
 *     auto list = co_await m_statuses.get([this] { return fetchStatuses(); },
 *                                          [this](const auto &fresh) { Q_EMIT changed(fresh); });
 *
 * The owner disposes the cache when it closes; the destructor cancels what is pending.
 * A caller waiting for a first fetch that is cancelled gets OperationCanceled.
 */
template<class T> class CallbackCache
{
public:
    using Fetch = std::function<QCoro::Task<T>()>;
    using Callback = std::function<void(const T &)>;

    explicit CallbackCache(std::chrono::seconds lifetime, CacheClock::Now now = &CacheClock::systemNow)
        : m_lifetime(lifetime)
        , m_now(std::move(now))
    { }

    ~CallbackCache()
    {
        if (m_pending)
            m_pending->cancel();
    }

    CallbackCache(const CallbackCache &) = delete;
    CallbackCache &operator=(const CallbackCache &) = delete;

    QCoro::Task<T> get(Fetch fetch, Callback deferred = {})
    {
        log.d(this, QStringLiteral("get"));
        if (!m_value) {
            if (_isNewOperationAllowed() || !m_filling) {
                auto operation = CancelableOperation<T>::start(std::move(fetch));
                m_pending = operation.state();
                m_filling = operation;
            }
            // Wait for the fetch that is running (this caller's or another's).
            const CancelableOperation<T> filling = *m_filling;
            T value = co_await filling.value();
            if (filling.state() == m_pending && !m_value)
                _updateCache(value);
            co_return value;
        }
        if (_isCacheExpired() && _isNewOperationAllowed()) {
            auto operation = CancelableOperation<T>::start(std::move(fetch));
            m_filling.reset();
            auto next = operation.then(
                [this, deferred](const T &value) {
                    _updateCache(value);
                    if (deferred)
                        deferred(value);
                },
                [this](std::exception_ptr error) {
                    log.e(this, QStringLiteral("CancelableOperation:onError"),
                        LogError(describe(error), currentStackTrace()));
                    forget();
                });
            m_pending = next.state();
        }
        co_return *m_value;
    }

    /// Cancels what is pending and forgets the value; the next get() fetches again.
    QCoro::Task<> dispose()
    {
        log.d(this, QStringLiteral("dispose"));
        forget();
        co_return;
    }

    bool hasValue() const { return m_value.has_value(); }
    std::chrono::seconds lifetime() const { return m_lifetime; }

private:
    static QString describe(std::exception_ptr error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("unknown error");
        }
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
        log.d(this, QStringLiteral("_updateCache"));
        m_value = value;
        m_storedAt = m_now();
    }

    bool _isNewOperationAllowed() const
    {
        log.d(this, QStringLiteral("_isNewOperationAllowed"));
        return !m_pending || m_pending->isCompleted() || m_pending->isCanceled();
    }

    bool _isCacheExpired() const
    {
        log.d(this, QStringLiteral("_isCacheExpired"));
        if (!m_storedAt)
            return false;
        if (m_lifetime.count() == 0)
            return true;
        return m_now() > *m_storedAt + m_lifetime;
    }

    std::chrono::seconds m_lifetime;
    CacheClock::Now m_now;
    std::shared_ptr<OperationState> m_pending;
    std::optional<CancelableOperation<T>> m_filling; // the pending first fetch
    std::optional<T> m_value;
    std::optional<CacheClock::TimePoint> m_storedAt;
};

} // namespace qv
