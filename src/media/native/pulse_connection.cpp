#include "media/native/pulse_connection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/glib-mainloop.h>

namespace qv::native {

PulseConnection::PulseConnection(GMainContext *context)
    : m_mainloop(pa_glib_mainloop_new(context))
{ }

PulseConnection::~PulseConnection()
{
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    pa_glib_mainloop_free(m_mainloop);
}

pa_mainloop_api *PulseConnection::api() const
{
    return pa_glib_mainloop_get_api(m_mainloop);
}

void PulseConnection::whenReady(
    std::function<void(pa_context *)> ready, std::function<void(const std::string &)> failed)
{
    if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY) {
        ready(m_context);
        return;
    }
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
    m_context = pa_context_new(pa_glib_mainloop_get_api(m_mainloop), "Quorvanta Telvano calls");
    pa_context_set_state_callback(
        m_context, [](pa_context *, void *self) { static_cast<PulseConnection *>(self)->onState(); }, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
        onState();
}

void PulseConnection::onState()
{
    const pa_context_state_t state = pa_context_get_state(m_context);
    if (state == PA_CONTEXT_READY) {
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
