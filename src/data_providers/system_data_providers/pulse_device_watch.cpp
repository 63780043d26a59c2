#include "data_providers/system_data_providers/pulse_device_watch.h"

#include "app/app_logs.h"
#include "data_providers/system_data_providers/pulse_exchange.h"

#include <pulse/pulseaudio.h>

namespace qv {

PulseDeviceWatch::PulseDeviceWatch(std::function<void(const QString &)> onNotice, QObject *parent)
    : QObject(parent)
    , m_onNotice(std::move(onNotice))
{ }

PulseDeviceWatch::~PulseDeviceWatch()
{
    if (!m_loop)
        return;
    // Stopping joins the libpulse thread: nothing below races with a callback.
    pa_threaded_mainloop_stop(m_loop);
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    pa_threaded_mainloop_free(m_loop);
}

void PulseDeviceWatch::start()
{
    if (m_loop)
        return;
    m_loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_set_name(m_loop, "qv-audio-devices");
    // The connection is begun before the thread runs, so no lock is needed for it.
    connectToServer();
    if (pa_threaded_mainloop_start(m_loop) < 0)
        log.e(this, QStringLiteral("start"), LogError("the sound server's thread does not start"));
}

void PulseDeviceWatch::connectToServer()
{
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    ++m_attempts;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Quorvanta Telvano devices");
    pa_context_set_state_callback(
        m_context, [](pa_context *, void *self) { static_cast<PulseDeviceWatch *>(self)->onContextState(); },
        this);
    // Only the first attempt may start a server of the user's own (as the calls' connection
    // does); the retries look for one without starting another every few seconds.
    const auto flags = m_connectedBefore ? PA_CONTEXT_NOAUTOSPAWN : PA_CONTEXT_NOFLAGS;
    m_connectedBefore = true;
    if (pa_context_connect(m_context, nullptr, flags, nullptr) < 0)
        retryLater();
}

void PulseDeviceWatch::onContextState()
{
    const pa_context_state_t state = pa_context_get_state(m_context);
    if (state == PA_CONTEXT_READY) {
        const bool again = m_readyBefore;
        m_readyBefore = true;
        m_microphones.clear();
        pa_context_set_subscribe_callback(
            m_context,
            [](pa_context *, pa_subscription_event_type_t event, uint32_t index, void *self) {
                static_cast<PulseDeviceWatch *>(self)->onEvent(event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK,
                    event & PA_SUBSCRIPTION_EVENT_TYPE_MASK, index);
            },
            this);
        const auto mask = pa_subscription_mask_t(
            PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
        if (pa_operation *operation = pa_context_subscribe(m_context, mask, nullptr, nullptr))
            pa_operation_unref(operation);
        // The microphones there now, so that one going away is told from a monitor going away.
        if (pa_operation *operation = pa_context_get_source_info_list(
                m_context,
                [](pa_context *, const pa_source_info *info, int last, void *self) {
                    if (!last && info && pulse::isMicrophone(info))
                        static_cast<PulseDeviceWatch *>(self)->m_microphones.insert(info->index);
                },
                this))
            pa_operation_unref(operation);
        askServerInfo(true);
        if (again)
            post("devicechange: changed");
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        // The context is not released inside its own callback: the retry replaces it.
        retryLater();
    }
}

void PulseDeviceWatch::askServerInfo(bool first)
{
    if (pa_operation *operation = pa_context_get_server_info(
            m_context, first ? onServerInfoAnswer<true> : onServerInfoAnswer<false>, this))
        pa_operation_unref(operation);
}

template<bool first>
void PulseDeviceWatch::onServerInfoAnswer(pa_context *, const pa_server_info *info, void *self)
{
    if (info)
        static_cast<PulseDeviceWatch *>(self)->onServerInfo(
            info->default_sink_name, info->default_source_name, first);
}

void PulseDeviceWatch::onEvent(unsigned facility, unsigned type, std::uint32_t index)
{
    if (facility == PA_SUBSCRIPTION_EVENT_SINK) {
        if (type == PA_SUBSCRIPTION_EVENT_NEW)
            post("devicechange: added");
        else if (type == PA_SUBSCRIPTION_EVENT_REMOVE)
            post("devicechange: removed");
    } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
        if (type == PA_SUBSCRIPTION_EVENT_NEW) {
            // Whether it is a microphone or a sink's monitor only its description says.
            if (pa_operation *operation = pa_context_get_source_info_by_index(
                    m_context, index,
                    [](pa_context *, const pa_source_info *info, int last, void *self) {
                        if (!last && info)
                            static_cast<PulseDeviceWatch *>(self)->onSourceAdded(
                                info->index, pulse::isMicrophone(info));
                    },
                    this))
                pa_operation_unref(operation);
        } else if (type == PA_SUBSCRIPTION_EVENT_REMOVE && m_microphones.erase(index) > 0) {
            post("devicechange: removed");
        }
    } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER && type == PA_SUBSCRIPTION_EVENT_CHANGE) {
        askServerInfo(false);
    }
}

void PulseDeviceWatch::onSourceAdded(std::uint32_t index, bool microphone)
{
    if (!microphone || !m_microphones.insert(index).second)
        return;
    post("devicechange: added");
}

void PulseDeviceWatch::onServerInfo(
    const QByteArray &defaultSink, const QByteArray &defaultSource, bool first)
{
    const bool changed = defaultSink != m_defaultSink || defaultSource != m_defaultSource;
    m_defaultSink = defaultSink;
    m_defaultSource = defaultSource;
    // The server tells of many changes of its own (a module loaded, a setting): only a new
    // default device concerns the app.
    if (changed && !first)
        post("devicechange: changed");
}

void PulseDeviceWatch::retryLater()
{
    // One retry at a time: a connection that fails at once is reported twice (its state turns
    // to failed, and the connect call fails), and a timer for each would double the attempts
    // every round until the thread does nothing else and the watch cannot be stopped.
    if (m_retry)
        return;
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_loop);
    timeval when {};
    pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(m_retryInterval.count()) * PA_USEC_PER_MSEC);
    m_retry = api->time_new(
        api, &when,
        [](pa_mainloop_api *api, pa_time_event *event, const timeval *, void *data) {
            auto *self = static_cast<PulseDeviceWatch *>(data);
            self->m_retry = nullptr;
            api->time_free(event);
            self->connectToServer();
        },
        this);
}

void PulseDeviceWatch::post(const char *notice)
{
    const QString text = QString::fromLatin1(notice);
    // Queued to the watch's own thread; a notice still queued when the watch goes is dropped
    // with it.
    QMetaObject::invokeMethod(
        this, [this, text] { m_onNotice(text); }, Qt::QueuedConnection);
}

} // namespace qv
