#pragma once

#include <cstdint>
#include <memory>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;
typedef struct pa_mainloop_api pa_mainloop_api;
struct pa_io_event;
struct pa_time_event;
struct pa_defer_event;

namespace qv::native {

/**
 * @brief libpulse's main loop on a GLib context, as one source that never leaves the poll.
 *
 * GLib takes a source's descriptors out of the poll while it dispatches it and puts them back
 * afterwards, waking its own loop each time (a write, then a poll and a read more): with
 * PulseAudio's own GLib loop, whose one source holds the connection's descriptors, that was
 * six to nine system calls more for every 20 ms frame of every call. This source may recurse,
 * so GLib leaves its descriptors in place; timers are kept in the poll's timeout, not as a
 * ready time (setting one wakes the loop too). Media thread only, as the context it runs on.
 */
class PulseGlibLoop
{
public:
    explicit PulseGlibLoop(GMainContext *context);
    ~PulseGlibLoop();
    PulseGlibLoop(const PulseGlibLoop &) = delete;
    PulseGlibLoop &operator=(const PulseGlibLoop &) = delete;

    pa_mainloop_api *api() { return m_api.get(); }

private:
    friend struct PulseGlibLoopAccess; // the source's and the library's entry points

    bool prepare(int *timeoutMs);
    bool check();
    void dispatch();
    /// When the nearest enabled timer is due (µs of the monotonic clock), -1 for none.
    std::int64_t nextDue() const;
    void sweep();

    GSource *m_source = nullptr;
    std::unique_ptr<pa_mainloop_api> m_api;
    std::vector<std::unique_ptr<pa_io_event>> m_io;
    std::vector<std::unique_ptr<pa_time_event>> m_timers;
    std::vector<std::unique_ptr<pa_defer_event>> m_defers;
    int m_enabledDefers = 0;
    int m_dispatching = 0; ///< depth of dispatch() (a callback may run the context again)
    bool m_dead = false; ///< an event was freed: swept after the dispatch
};

} // namespace qv::native
