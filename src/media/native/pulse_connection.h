#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct pa_context pa_context;
typedef struct pa_mainloop_api pa_mainloop_api;

namespace qv::native {

class PulseGlibLoop;

/**
 * @brief The media thread's one connection to the PulseAudio server, shared by the calls.
 *
 * libpulse runs on the media thread's GLib context (no thread of its own). The connection
 * is made on first use; whenReady() calls back once the server has answered (at once when it
 * already has), or with the reason it could not be reached. Media thread only.
 */
class PulseConnection
{
public:
    explicit PulseConnection(GMainContext *context);
    ~PulseConnection();
    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    void whenReady(std::function<void(pa_context *)> ready, std::function<void(const std::string &)> failed);
    /// The loop libpulse runs on (its timers are made and freed through it).
    pa_mainloop_api *api() const;

private:
    void connect();
    void onState();

    std::unique_ptr<PulseGlibLoop> m_loop;
    pa_context *m_context = nullptr;
    struct Waiter
    {
        std::function<void(pa_context *)> ready;
        std::function<void(const std::string &)> failed;
    };
    std::vector<Waiter> m_waiters;
};

} // namespace qv::native
