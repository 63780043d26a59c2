/*
 * Callers queue here for one libpulse context, made on the first request and made anew by a
 * request that finds it failed. The state callback empties the whole queue at once, with the
 * context or with the reason for the failure.
 */
#include "media/native/pulse_connection.h"

#include "media/native/pulse_glib_loop.h"

#include <pulse/context.h>
#include <pulse/error.h>

namespace qv::native {

PulseConnection::PulseConnection(GMainContext *context)
    : m_loop(std::make_unique<PulseGlibLoop>(context))
{ }

PulseConnection::~PulseConnection()
{
    // Cleared first: disconnecting changes the state, which would call onState() during
    // destruction.
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
}

pa_mainloop_api *PulseConnection::api() const
{
    return m_loop->api();
}

void PulseConnection::whenReady(
    std::function<void(pa_context *)> ready, std::function<void(const std::string &)> failed)
{
    if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY) {
        ready(m_context);
        return;
    }
    // Queued before connect(), which can fail at once and then tells only those already in the
    // queue. While a connection is being made, the waiter just waits.
    m_waiters.push_back({ std::move(ready), std::move(failed) });
    if (!m_context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        connect();
}

void PulseConnection::connect()
{
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_unref(m_context);
    }
    m_context = pa_context_new(m_loop->api(), "Quorvanta Telvano calls");
    pa_context_set_state_callback(
        m_context, [](pa_context *, void *self) { static_cast<PulseConnection *>(self)->onState(); }, this);
    // If the callback has already reported this failure, the queue is empty and nobody is told
    // twice.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
        onState();
}

void PulseConnection::onState()
{
    const pa_context_state_t state = pa_context_get_state(m_context);
    if (state == PA_CONTEXT_READY) {
        // Taken out first, as a waiter may call whenReady() again and add to the list during the
        // loop.
        auto waiters = std::move(m_waiters);
        for (auto &waiter : waiters)
            waiter.ready(m_context);
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        const std::string reason
            = std::string("the sound server cannot be reached: ") + pa_strerror(pa_context_errno(m_context));
        auto waiters = std::move(m_waiters);
        for (auto &waiter : waiters)
            waiter.failed(reason);
    }
}

} // namespace qv::native
