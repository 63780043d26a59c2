#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

typedef struct _GMainContext GMainContext;

namespace qv::native {

/**
 * @brief Periodic ticks shared by every call on the media thread.
 *
 * All subscribers of one period share one timer, and every period counts from the same
 * origin, so the 20 ms and the 40 ms ticks that fall together come in one wake-up. The
 * ticks keep to the wall clock without drift (a late tick does not push the next one); a
 * tick more than a period late is dropped rather than run twice in a row.
 *
 * Not thread-safe: subscribe, unsubscribe and the ticks belong to the context's thread.
 */
class MediaClock
{
public:
    using Tick = std::function<void()>;

    explicit MediaClock(GMainContext *context);
    ~MediaClock();
    MediaClock(const MediaClock &) = delete;
    MediaClock &operator=(const MediaClock &) = delete;

    /// Calls `tick` every `periodMs` from the next tick of that period on; returns its token.
    int subscribe(int periodMs, Tick tick);
    /// Ends a subscription (also from inside a tick).
    void unsubscribe(int token);
    /// The subscriptions in force (tests).
    int subscriptions() const;

    struct Period; // one period's timer and subscribers

private:
    GMainContext *m_context;
    std::int64_t m_origin; ///< µs, monotonic: where every period starts counting
    std::map<int, std::unique_ptr<Period>> m_periods; ///< by period in ms
    std::map<int, int> m_periodOfToken;
    int m_nextToken = 1;
};

} // namespace qv::native
