/*
 * Talks to the sound server in short blocking sessions. Each request builds a Session with its own
 * main loop and connection, starts operations on it, and turns the loop until the callbacks have
 * filled the caller's local variables. The callbacks run inside that loop on the same thread, so
 * they need no lock. One deadline covers the whole session, and a step that fails or runs out of
 * time ends in an absent or false result.
 */
#include "data_providers/system_data_providers/pulse_exchange.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThreadPool>

#include <pulse/pulseaudio.h>

#include <cstring>

namespace qv::pulse {

namespace {

// One blocking libpulse session on the calling (worker) thread, bounded in time.
class Session
{
public:
    // The clock starts here and is shared by all steps: if connecting takes 1500 of 2000 ms, 500
    // ms are left for the operations together.
    explicit Session(std::chrono::milliseconds timeout)
        : m_loop(pa_mainloop_new())
        , m_context(pa_context_new(pa_mainloop_get_api(m_loop), "Quorvanta Telvano"))
        , m_deadline(timeout)
    { }
    ~Session()
    {
        // The context works through the loop's interface, so it must be gone before the loop is
        // freed.
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_mainloop_free(m_loop);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    bool connect()
    {
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
            return false;
        // A failed connection also ends the wait, at once instead of at the deadline; the second
        // look at the state tells it from a ready one.
        return iterateUntil([this] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        }) && pa_context_get_state(m_context) == PA_CONTEXT_READY;
    }

    // Takes over the operation's reference and releases it on either outcome. True means only that
    // the operation is no longer running, which includes a cancelled one, so callers judge success
    // by what their callback wrote.
    bool run(pa_operation *operation)
    {
        if (!operation)
            return false;
        const bool done
            = iterateUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        pa_operation_unref(operation);
        return done;
    }

    // Sleeps in poll() until the condition holds or the session's time is up.
    bool iterateUntil(const std::function<bool()> &condition)
    {
        // The condition comes before the clock, so a result already there counts even when time is
        // up. After the deadline nothing more is dispatched, and a late answer cannot write into a
        // caller's variables.
        while (!condition()) {
            const qint64 leftMs = m_deadline.remainingTime();
            if (leftMs <= 0)
                return false;
            // The timeout is in microseconds: 2000 ms left become 2,000,000, well within an int.
            if (pa_mainloop_prepare(m_loop, int(leftMs * 1000)) < 0 || pa_mainloop_poll(m_loop) < 0
                || pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    pa_context *context() const { return m_context; }

private:
    // Declared before the context, which is created from it.
    pa_mainloop *m_loop;
    pa_context *m_context;
    QDeadlineTimer m_deadline;
};

// Null strings become empty, and a device without a description is shown by its name: ("sink1",
// null) gives "sink1" for both.
Device deviceOf(const char *name, const char *description)
{
    const QString id = QString::fromUtf8(name ? name : "");
    const QString label = QString::fromUtf8(description ? description : "");
    return { id, label.isEmpty() ? id : label };
}

bool readServerInfo(Session &session, Devices &devices)
{
    // Set only by a reply that carries data, so a refusal or a timeout leaves it false. A server
    // without a default still counts as answered, with an empty name.
    bool answered = false;
    struct Reply
    {
        Devices *devices;
        bool *answered;
    } reply { &devices, &answered };
    session.run(pa_context_get_server_info(
        session.context(),
        [](pa_context *, const pa_server_info *info, void *data) {
            auto *reply = static_cast<Reply *>(data);
            if (!info)
                return;
            reply->devices->defaultSink
                = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
            reply->devices->defaultSource
                = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
            *reply->answered = true;
        },
        &reply));
    return answered;
}

// A list ends with a call whose `last` is set (negative when the list failed). `keep` picks
// the entries listed.
template<class Info>
bool readList(Session &session, QList<Device> &devices,
    pa_operation *(*list)(pa_context *, void (*)(pa_context *, const Info *, int, void *), void *),
    bool (*keep)(const Info *))
{
    struct Reply
    {
        QList<Device> *devices;
        bool (*keep)(const Info *);
        bool complete = false;
    } reply { &devices, keep };
    // Two entries arrive as calls with `last` 0, 0 and then 1, which marks the list complete.
    // After a failure or a timeout the entries so far stay in `devices`, so callers must not use
    // them when this returns false.
    session.run(list(
        session.context(),
        [](pa_context *, const Info *info, int last, void *data) {
            auto *reply = static_cast<Reply *>(data);
            if (last) {
                reply->complete = last > 0;
                return;
            }
            // The strings are copied here because libpulse keeps `info` only for the duration of
            // the callback.
            if (info && reply->keep(info))
                reply->devices->append(deviceOf(info->name, info->description));
        },
        &reply));
    return reply.complete;
}

bool readSinks(Session &session, QList<Device> &sinks)
{
    return readList<pa_sink_info>(
        session, sinks, pa_context_get_sink_info_list, [](const pa_sink_info *) { return true; });
}

bool readSources(Session &session, QList<Device> &sources)
{
    return readList<pa_source_info>(session, sources, pa_context_get_source_info_list, isMicrophone);
}

} // namespace

std::optional<Devices> readDevices()
{
    Session session(kExchangeTimeout);
    if (!session.connect())
        return std::nullopt;
    Devices devices;
    // All or nothing: a half-read list would look as if devices had been unplugged.
    if (!readServerInfo(session, devices) || !readSinks(session, devices.sinks)
        || !readSources(session, devices.sources))
        return std::nullopt;
    return devices;
}

std::optional<Devices> readDefaults()
{
    Session session(kExchangeTimeout);
    if (!session.connect())
        return std::nullopt;
    Devices devices;
    if (!readServerInfo(session, devices))
        return std::nullopt;
    return devices;
}

bool setDefaultSink(const QByteArray &name)
{
    Session session(kExchangeTimeout);
    if (!session.connect())
        return false;
    // Stays 0, and so reads as refused, when no answer comes in time.
    int success = 0;
    session.run(pa_context_set_default_sink(
        session.context(), name.constData(),
        [](pa_context *, int ok, void *data) { *static_cast<int *>(data) = ok; }, &success));
    return success != 0;
}

bool captureWorks(const QByteArray &source)
{
    Session session(kCaptureTimeout);
    if (!session.connect())
        return false;
    QByteArray device = source;
    if (!device.isEmpty()) {
        // A chosen microphone that is no longer listed (a headset just unplugged) says nothing
        // about the computer: the default is probed instead, as a call would fall back to it.
        QList<Device> sources;
        const QString name = QString::fromUtf8(device);
        // A list that cannot be read counts as not listed, and so does a monitor's name, since
        // readSources leaves monitors out.
        const bool listed = readSources(session, sources)
            && std::any_of(
                sources.cbegin(), sources.cend(), [&name](const Device &d) { return d.name == name; });
        if (!listed)
            device.clear();
    }
    // Signed 16-bit mono at 48 kHz is 96,000 bytes a second, so the ten-millisecond fragment below
    // is 960 bytes.
    const pa_sample_spec spec { PA_SAMPLE_S16LE, 48000, 1 };
    pa_stream *stream = pa_stream_new(session.context(), "Microphone check", &spec, nullptr);
    if (!stream)
        return false;
    bool captured = false;
    pa_stream_set_read_callback(
        stream,
        [](pa_stream *stream, size_t, void *data) {
            const void *samples = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &samples, &bytes) < 0)
                return;
            // Only the arrival of data counts, not its loudness: a silent microphone passes. A
            // peek that found nothing must not be followed by a drop.
            if (bytes > 0) {
                *static_cast<bool *>(data) = true;
                pa_stream_drop(stream);
            }
        },
        &captured);
    // Ten-millisecond fragments: the first samples come at once, not after the server's
    // default of two seconds of buffering.
    pa_buffer_attr attributes;
    // All bits set is libpulse's mark for "let the server choose", here in every field until
    // fragsize is given its own value.
    std::memset(&attributes, 0xff, sizeof attributes);
    attributes.fragsize = uint32_t(pa_usec_to_bytes(10 * PA_USEC_PER_MSEC, &spec));
    bool ok = pa_stream_connect_record(stream, device.isEmpty() ? nullptr : device.constData(), &attributes,
                  PA_STREAM_ADJUST_LATENCY)
        == 0;
    if (ok) {
        // Ends with the first samples, with a failed stream or at the session's deadline; only the
        // first makes the check succeed.
        session.iterateUntil([&] { return captured || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); });
        ok = captured;
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            pa_stream_disconnect(stream);
    }
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_unref(stream);
    return ok;
}

void startOnSoundServerThread(std::function<void()> work)
{
    // The pool is the application object's child, so the pointer turns null when that object goes,
    // and a later application gets a new pool.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
    }
    pool->start(std::move(work));
}

bool isMicrophone(const pa_source_info *info)
{
    // Either mark is enough to rule a source out. A source that monitors no sink and states no
    // class counts as a microphone.
    if (info->monitor_of_sink != PA_INVALID_INDEX)
        return false;
    const char *kind = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_CLASS);
    return !kind || std::strcmp(kind, "monitor") != 0;
}

} // namespace qv::pulse
