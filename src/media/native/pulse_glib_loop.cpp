/*
 * Serves libpulse's main loop interface from a single GLib source. The library calls the function
 * table in m_api, whose entries record its descriptors, timers and deferred calls as events in the
 * loop's vectors. GLib drives the other side: prepare() sets how long the poll may sleep, check()
 * looks for work after it, and dispatch() runs the callbacks, deferred calls first, then timers,
 * then descriptors. Freeing an event only marks it, and sweep() releases the memory at the end of
 * the outermost dispatch, so a pointer in use on the stack stays valid until then.
 */
#include "media/native/pulse_glib_loop.h"

#include <glib.h>
#include <pulse/mainloop-api.h>
#include <pulse/timeval.h>

#include <algorithm>

using qv::native::PulseGlibLoop;

// libpulse declares this type and the two below but leaves their definition to each main loop, so
// they must stay in the global namespace under these exact names.
struct pa_io_event
{
    PulseGlibLoop *loop = nullptr;
    int fd = -1;
    gpointer tag = nullptr; ///< the descriptor in the source's poll
    pa_io_event_flags_t events = PA_IO_EVENT_NULL;
    pa_io_event_cb_t callback = nullptr;
    void *userdata = nullptr;
    pa_io_event_destroy_cb_t destroy = nullptr;
    // Set when the library frees the event; the object itself lives on until sweep().
    bool dead = false;
};

struct pa_time_event
{
    PulseGlibLoop *loop = nullptr;
    bool enabled = false;
    // Compared directly with GLib's monotonic time, so a wall clock time has to go through
    // monotonicOf() first.
    std::int64_t due = 0; ///< µs of the monotonic clock
    timeval asked {}; ///< as the library gave it, handed back when it fires
    pa_time_event_cb_t callback = nullptr;
    void *userdata = nullptr;
    pa_time_event_destroy_cb_t destroy = nullptr;
    bool dead = false;
};

struct pa_defer_event
{
    PulseGlibLoop *loop = nullptr;
    // A deferred event starts enabled, so deferNew() counts it in m_enabledDefers at once.
    bool enabled = true;
    pa_defer_event_cb_t callback = nullptr;
    void *userdata = nullptr;
    pa_defer_event_destroy_cb_t destroy = nullptr;
    bool dead = false;
};

namespace qv::native {

namespace {

// The mark libpulse sets in a time's microseconds when the time is of its monotonic clock
// (pa_rtclock_now(), GLib's monotonic time) rather than the wall clock.
constexpr suseconds_t kMonotonicMark = suseconds_t(1) << 30;

// Brings either kind of libpulse time to the monotonic clock. A wall clock time keeps its distance
// from now: one that lies 2 s ahead of g_get_real_time() becomes the monotonic now plus 2 s.
std::int64_t monotonicOf(const timeval *tv)
{
    timeval time = *tv;
    const bool monotonic = (time.tv_usec & kMonotonicMark) != 0;
    // The mark has to go before the conversion, or its 2^30 µs would put the timer about 1074 s
    // too late.
    time.tv_usec &= ~kMonotonicMark;
    const auto usec = std::int64_t(pa_timeval_load(&time));
    return monotonic ? usec : usec - g_get_real_time() + g_get_monotonic_time();
}

GIOCondition conditionOf(pa_io_event_flags_t events)
{
    return GIOCondition((events & PA_IO_EVENT_INPUT ? G_IO_IN : 0)
        | (events & PA_IO_EVENT_OUTPUT ? G_IO_OUT : 0) | (events & PA_IO_EVENT_HANGUP ? G_IO_HUP : 0)
        | (events & PA_IO_EVENT_ERROR ? G_IO_ERR : 0));
}

// GLib's G_IO_NVAL has no counterpart among libpulse's flags, so it is reported as an error.
pa_io_event_flags_t eventsOf(unsigned condition)
{
    return pa_io_event_flags_t((condition & G_IO_IN ? PA_IO_EVENT_INPUT : 0)
        | (condition & G_IO_OUT ? PA_IO_EVENT_OUTPUT : 0) | (condition & G_IO_HUP ? PA_IO_EVENT_HANGUP : 0)
        | (condition & (G_IO_ERR | G_IO_NVAL) ? PA_IO_EVENT_ERROR : 0));
}

// GLib allocates this and hands it back as a GSource pointer, which is cast to LoopSource; that
// works only while base is the first member.
struct LoopSource
{
    GSource base;
    PulseGlibLoop *loop;
};

PulseGlibLoop *loopOf(pa_mainloop_api *api)
{
    return static_cast<PulseGlibLoop *>(api->userdata);
}

} // namespace

// The entry points are static functions because GLib and libpulse take plain function pointers;
// each finds its loop through the source, the table's userdata or the event.
struct PulseGlibLoopAccess
{
    static GSource *source(PulseGlibLoop *loop) { return loop->m_source; }
    // Asks for a sweep at the end of a dispatch; nothing is deleted here, as the caller may be
    // inside one of the event's own callbacks.
    static void freed(PulseGlibLoop *loop) { loop->m_dead = true; }

    static gboolean prepare(GSource *source, gint *timeout)
    {
        return reinterpret_cast<LoopSource *>(source)->loop->prepare(timeout);
    }
    static gboolean check(GSource *source) { return reinterpret_cast<LoopSource *>(source)->loop->check(); }
    static gboolean dispatch(GSource *source, GSourceFunc, gpointer)
    {
        reinterpret_cast<LoopSource *>(source)->loop->dispatch();
        // Any other result would make GLib remove the source, and the connection would get no more
        // events.
        return G_SOURCE_CONTINUE;
    }

    static pa_io_event *ioNew(
        pa_mainloop_api *api, int fd, pa_io_event_flags_t events, pa_io_event_cb_t callback, void *userdata)
    {
        PulseGlibLoop *loop = loopOf(api);
        auto event = std::make_unique<pa_io_event>();
        event->loop = loop;
        event->fd = fd;
        event->events = events;
        event->callback = callback;
        event->userdata = userdata;
        event->tag = g_source_add_unix_fd(loop->m_source, fd, conditionOf(events));
        loop->m_io.push_back(std::move(event));
        // The library keeps this pointer. It stays good when the vector grows, since the vector
        // moves the owning pointers and not the events.
        return loop->m_io.back().get();
    }
    static void ioEnable(pa_io_event *event, pa_io_event_flags_t events)
    {
        if (event->events == events)
            return;
        event->events = events;
        g_source_modify_unix_fd(event->loop->m_source, event->tag, conditionOf(events));
    }
    static void ioFree(pa_io_event *event)
    {
        // The event is marked dead and its descriptor taken out of the poll before the destroy
        // callback runs, so nothing that callback triggers can dispatch it again. The tag is
        // invalid once removed, which is why ready() tests dead before it uses the tag.
        event->dead = true;
        g_source_remove_unix_fd(event->loop->m_source, event->tag);
        event->tag = nullptr;
        freed(event->loop);
        if (event->destroy)
            event->destroy(event->loop->api(), event, event->userdata);
    }
    static void ioSetDestroy(pa_io_event *event, pa_io_event_destroy_cb_t destroy)
    {
        event->destroy = destroy;
    }

    static pa_time_event *timeNew(
        pa_mainloop_api *api, const timeval *tv, pa_time_event_cb_t callback, void *userdata)
    {
        PulseGlibLoop *loop = loopOf(api);
        auto event = std::make_unique<pa_time_event>();
        event->loop = loop;
        event->callback = callback;
        event->userdata = userdata;
        loop->m_timers.push_back(std::move(event));
        timeRestart(loop->m_timers.back().get(), tv);
        return loop->m_timers.back().get();
    }
    static void timeRestart(pa_time_event *event, const timeval *tv)
    {
        // A null time switches the timer off but keeps it, so a later restart can use it again.
        event->enabled = tv != nullptr;
        if (tv) {
            event->asked = *tv;
            event->due = monotonicOf(tv);
        }
    }
    static void timeFree(pa_time_event *event)
    {
        event->dead = true;
        // nextDue() looks at enabled and not at dead, so a freed timer must be disabled here or it
        // would go on shortening the poll.
        event->enabled = false;
        freed(event->loop);
        if (event->destroy)
            event->destroy(event->loop->api(), event, event->userdata);
    }
    static void timeSetDestroy(pa_time_event *event, pa_time_event_destroy_cb_t destroy)
    {
        event->destroy = destroy;
    }

    static pa_defer_event *deferNew(pa_mainloop_api *api, pa_defer_event_cb_t callback, void *userdata)
    {
        PulseGlibLoop *loop = loopOf(api);
        auto event = std::make_unique<pa_defer_event>();
        event->loop = loop;
        event->callback = callback;
        event->userdata = userdata;
        ++loop->m_enabledDefers;
        loop->m_defers.push_back(std::move(event));
        return loop->m_defers.back().get();
    }
    // Keeps m_enabledDefers equal to the number of enabled deferred events. Without the early
    // return, enabling one twice would count 2, a single disable would leave 1, and prepare()
    // would never let the poll sleep again.
    static void deferEnable(pa_defer_event *event, int on)
    {
        if (event->enabled == (on != 0))
            return;
        event->enabled = on != 0;
        event->loop->m_enabledDefers += event->enabled ? 1 : -1;
    }
    static void deferFree(pa_defer_event *event)
    {
        // Takes the event out of the count if it was still enabled; this must happen while the
        // event can still be reached.
        deferEnable(event, 0);
        event->dead = true;
        freed(event->loop);
        if (event->destroy)
            event->destroy(event->loop->api(), event, event->userdata);
    }
    static void deferSetDestroy(pa_defer_event *event, pa_defer_event_destroy_cb_t destroy)
    {
        event->destroy = destroy;
    }

    // A request to quit has no effect: the source stays attached until the loop is destroyed.
    static void quit(pa_mainloop_api *, int) { }

    // ready: the library's descriptors whose poll result is one it asked for (or a hang-up)
    static pa_io_event_flags_t ready(PulseGlibLoop *loop, const pa_io_event &event)
    {
        if (event.dead || event.events == PA_IO_EVENT_NULL)
            return PA_IO_EVENT_NULL;
        const unsigned condition = g_source_query_unix_fd(loop->m_source, event.tag);
        // The poll reports hang-ups, errors and invalid descriptors without being asked, so they
        // pass the filter too; input or output passes only if the event asked for it.
        return eventsOf(condition & unsigned(conditionOf(event.events) | G_IO_HUP | G_IO_ERR | G_IO_NVAL));
    }
};

namespace {

// No finalize function is needed, as the source holds only a borrowed pointer to the loop.
GSourceFuncs loopFuncs = { &PulseGlibLoopAccess::prepare, &PulseGlibLoopAccess::check,
    &PulseGlibLoopAccess::dispatch, nullptr, nullptr, nullptr };

} // namespace

// The table is filled by position, so its entries must keep the order of pa_mainloop_api's
// members; this comes first as userdata for loopOf().
PulseGlibLoop::PulseGlibLoop(GMainContext *context)
    : m_api(std::make_unique<pa_mainloop_api>())
{
    using A = PulseGlibLoopAccess;
    *m_api = pa_mainloop_api { this, &A::ioNew, &A::ioEnable, &A::ioFree, &A::ioSetDestroy, &A::timeNew,
        &A::timeRestart, &A::timeFree, &A::timeSetDestroy, &A::deferNew, &A::deferEnable, &A::deferFree,
        &A::deferSetDestroy, &A::quit };
    m_source = g_source_new(&loopFuncs, sizeof(LoopSource));
    // Has to be set before the source is attached, because prepare() reads it from then on.
    reinterpret_cast<LoopSource *>(m_source)->loop = this;
    g_source_set_can_recurse(m_source, TRUE);
    g_source_set_name(m_source, "sound server connection");
    g_source_attach(m_source, context);
}

PulseGlibLoop::~PulseGlibLoop()
{
    // what the library still holds (it frees its events before the loop when closed in order)
    for (auto &event : m_io) {
        // Events already freed had their destroy callback called at that time, and a second call
        // could release the userdata twice.
        if (!event->dead && event->destroy)
            event->destroy(m_api.get(), event.get(), event->userdata);
    }
    for (auto &event : m_timers) {
        if (!event->dead && event->destroy)
            event->destroy(m_api.get(), event.get(), event->userdata);
    }
    for (auto &event : m_defers) {
        if (!event->dead && event->destroy)
            event->destroy(m_api.get(), event.get(), event->userdata);
    }
    // Destroying detaches the source from its context, so GLib stops calling into this object; the
    // unref then drops the reference held since g_source_new().
    g_source_destroy(m_source);
    g_source_unref(m_source);
}

std::int64_t PulseGlibLoop::nextDue() const
{
    std::int64_t next = -1;
    for (const auto &event : m_timers) {
        if (event->enabled && (next < 0 || event->due < next))
            next = event->due;
    }
    return next;
}

bool PulseGlibLoop::prepare(int *timeoutMs)
{
    *timeoutMs = -1;
    if (m_enabledDefers > 0) {
        *timeoutMs = 0;
        return true;
    }
    const std::int64_t next = nextDue();
    if (next < 0)
        return false;
    // The wait is rounded up to whole milliseconds: a timer 1500 µs away gives 2 ms, one 1 µs away
    // gives 1 ms. Rounding down would wake the poll before the timer is due and spin on zero
    // timeouts.
    const std::int64_t now = g_source_get_time(m_source);
    if (next <= now) {
        *timeoutMs = 0;
        return true;
    }
    *timeoutMs = int(std::min<std::int64_t>((next - now + 999) / 1000, G_MAXINT));
    return false;
}

// Tests the same conditions as prepare() again, as a timer may have come due during the poll, and
// adds the descriptors, whose results exist only now.
bool PulseGlibLoop::check()
{
    if (m_enabledDefers > 0)
        return true;
    const std::int64_t next = nextDue();
    if (next >= 0 && next <= g_source_get_time(m_source))
        return true;
    return std::any_of(m_io.begin(), m_io.end(),
        [this](const auto &event) { return PulseGlibLoopAccess::ready(this, *event) != PA_IO_EVENT_NULL; });
}

void PulseGlibLoop::dispatch()
{
    // Events made during the dispatch wait for the next round; freed ones are skipped and swept
    // after it (the library frees them from within its own callbacks).
    ++m_dispatching;
    const std::size_t defers = m_defers.size();
    // Events are reached by index because a callback may add one and make the vector reallocate.
    // The walk also stops as soon as no deferred event is enabled.
    for (std::size_t i = 0; i < defers && i < m_defers.size() && m_enabledDefers > 0; ++i) {
        pa_defer_event *event = m_defers[i].get();
        if (event->enabled && !event->dead)
            event->callback(m_api.get(), event, event->userdata);
    }
    // Read anew, since the deferred calls may have taken time, and once for the whole walk, so a
    // timer that comes due meanwhile waits for the next round.
    const std::int64_t now = g_get_monotonic_time();
    const std::size_t timers = m_timers.size();
    for (std::size_t i = 0; i < timers && i < m_timers.size(); ++i) {
        pa_time_event *event = m_timers[i].get();
        if (!event->enabled || event->dead || event->due > now)
            continue;
        // Cleared before the callback: a restart made inside it sets the flag again, and clearing
        // it afterwards would lose that restart.
        event->enabled = false; // fires once unless restarted
        event->callback(m_api.get(), event, &event->asked, event->userdata);
    }
    const std::size_t io = m_io.size();
    for (std::size_t i = 0; i < io && i < m_io.size(); ++i) {
        pa_io_event *event = m_io[i].get();
        // Worked out right before each call, because an earlier callback in this walk may have
        // freed this event or changed what it asks for.
        const pa_io_event_flags_t ready = PulseGlibLoopAccess::ready(this, *event);
        if (ready != PA_IO_EVENT_NULL)
            event->callback(m_api.get(), event, event->fd, ready, event->userdata);
    }
    // Only the outermost dispatch sweeps. A nested one would delete events that a callback further
    // up the stack is still using.
    if (--m_dispatching == 0 && m_dead)
        sweep();
}

// Releases the marked events of all three kinds. Their destroy callbacks ran when they were freed,
// so only memory goes here.
void PulseGlibLoop::sweep()
{
    m_dead = false;
    std::erase_if(m_io, [](const auto &event) { return event->dead; });
    std::erase_if(m_timers, [](const auto &event) { return event->dead; });
    std::erase_if(m_defers, [](const auto &event) { return event->dead; });
}

} // namespace qv::native
