/*
 * Runs callbacks at fixed periods from GLib timers on one context, with one timer per distinct
 * period. subscribe() creates or re-arms the period's timer and files the callback under a token,
 * dispatchPeriod() sets the next due time and then calls the callbacks, and unsubscribe() disarms
 * the timer once none are left. Nothing is locked, so calls must not overlap with the context's
 * dispatching.
 */
#include "media/native/media_clock.h"

#include <glib.h>

#include <vector>

namespace qv::native {

struct MediaClock::Period
{
    GSource *source = nullptr;
    std::int64_t periodUs = 0;
    std::int64_t next = 0; ///< µs, monotonic
    std::map<int, Tick> ticks;
};

namespace {

struct PeriodSource
{
    // Must stay first: GLib allocates the whole struct but handles it as a GSource pointer, which
    // is cast back.
    GSource base;
    MediaClock::Period *period;
};

gboolean dispatchPeriod(GSource *source, GSourceFunc, gpointer)
{
    MediaClock::Period *period = reinterpret_cast<PeriodSource *>(source)->period;
    const std::int64_t now = g_source_get_time(source);
    period->next += period->periodUs;
    // With a 20000 µs period due at 100000 but run at 165000, next becomes 120000, then 165000 +
    // 20000 - 45000 % 20000 = 180000, still on the grid.
    if (period->next <= now) // more than a period behind: catch up in one step
        period->next = now + period->periodUs - (now - period->next) % period->periodUs;
    // Armed before the ticks run, so that a tick which empties the period can still disarm it.
    g_source_set_ready_time(source, period->next);
    // A tick may end its own or another subscription: run over a copy of the tokens.
    std::vector<int> tokens;
    tokens.reserve(period->ticks.size());
    for (const auto &entry : period->ticks)
        tokens.push_back(entry.first);
    for (const int token : tokens) {
        // Looked up again because an earlier tick of this round may have ended this subscription.
        const auto it = period->ticks.find(token);
        if (it != period->ticks.end())
            it->second();
    }
    return G_SOURCE_CONTINUE;
}

// Without prepare or check functions, the ready time alone decides when the source is dispatched.
GSourceFuncs periodFuncs = { nullptr, nullptr, dispatchPeriod, nullptr, nullptr, nullptr };

} // namespace

MediaClock::MediaClock(GMainContext *context)
    : m_context(context)
    , m_origin(g_get_monotonic_time())
{ }

MediaClock::~MediaClock()
{
    for (auto &[ms, period] : m_periods) {
        g_source_destroy(period->source);
        g_source_unref(period->source);
    }
}

int MediaClock::subscribe(int periodMs, Tick tick)
{
    auto &period = m_periods[periodMs];
    if (!period) {
        period = std::make_unique<Period>();
        period->periodUs = std::int64_t(periodMs) * 1000;
        period->source = g_source_new(&periodFuncs, sizeof(PeriodSource));
        reinterpret_cast<PeriodSource *>(period->source)->period = period.get();
        g_source_set_priority(period->source, G_PRIORITY_HIGH);
        g_source_attach(period->source, m_context);
    }
    // True for a new period and for one whose subscribers had all left, where the old due time is
    // stale.
    if (period->ticks.empty()) {
        const std::int64_t now = g_get_monotonic_time();
        period->next = now + period->periodUs - (now - m_origin) % period->periodUs;
        g_source_set_ready_time(period->source, period->next);
    }
    const int token = m_nextToken++;
    period->ticks.emplace(token, std::move(tick));
    m_periodOfToken.emplace(token, periodMs);
    return token;
}

void MediaClock::unsubscribe(int token)
{
    const auto found = m_periodOfToken.find(token);
    if (found == m_periodOfToken.end())
        return;
    const auto period = m_periods.find(found->second);
    m_periodOfToken.erase(found);
    if (period == m_periods.end())
        return;
    period->second->ticks.erase(token);
    // An empty period's timer no longer wakes the thread; it is kept for the next subscriber.
    if (period->second->ticks.empty())
        g_source_set_ready_time(period->second->source, -1);
}

int MediaClock::subscriptions() const
{
    return int(m_periodOfToken.size());
}

} // namespace qv::native
