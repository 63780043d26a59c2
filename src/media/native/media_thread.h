#pragma once

#include <functional>
#include <memory>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace qv::native {

class MediaClock;
class PulseConnection;
class PulseDevices;

/**
 * @brief The one thread that carries the packets of every call of the process.
 *
 * It runs a GLib main loop on a context of its own: libnice's sockets, the DTLS timers,
 * the shared frame clock and PulseAudio's streams are all sources of that context, so a
 * packet is handled in the wake-up that received it and calls that tick together share
 * one wake-up. The Qt thread reaches it only through post(); what it reports back goes
 * through queued calls to the Qt thread.
 *
 * shared() hands out the same thread to every engine while one holds it; the thread
 * stops when the last holder lets go, which must not be the media thread itself (tasks
 * posted to it hold no reference to it).
 */
class MediaThread
{
public:
    MediaThread();
    ~MediaThread();
    MediaThread(const MediaThread &) = delete;
    MediaThread &operator=(const MediaThread &) = delete;

    /// The thread of the process, started on first use.
    static std::shared_ptr<MediaThread> shared();

    GMainContext *context() const { return m_context; }
    /// Runs `task` on the media thread, always later (never inside the caller).
    void post(std::function<void()> task);
    /// Runs `task` on the media thread and waits for it (not from the media thread).
    void runAndWait(std::function<void()> task);
    bool isCurrent() const;
    /// The frame clock (use on the media thread only).
    MediaClock &clock() { return *m_clock; }
    /// The connection to the sound server, made on first use (media thread only).
    std::shared_ptr<PulseConnection> pulse();
    /// The calls' shared device streams on that connection (media thread only).
    std::shared_ptr<PulseDevices> pulseDevices();

private:
    void run();

    GMainContext *m_context = nullptr;
    GMainLoop *m_loop = nullptr;
    std::unique_ptr<MediaClock> m_clock;
    std::shared_ptr<PulseConnection> m_pulse;
    std::shared_ptr<PulseDevices> m_pulseDevices;
    std::thread m_thread;
};

} // namespace qv::native
