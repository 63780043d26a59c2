#include "data_providers/system_data_providers/pulse_audio_devices_data_provider.h"

#include "app/app_logs.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDeadlineTimer>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <pulse/pulseaudio.h>

#include <functional>

namespace qv {

std::unique_ptr<AudioDevicesDataProvider> AudioDevicesDataProvider::create(AudioDeviceSelection &selection)
{
    auto provider = std::make_unique<PulseAudioDevicesDataProvider>(selection);
    provider->setListenerOnWebRTC();
    return provider;
}

namespace {

constexpr int kPulseTimeoutMs = 2000;

// One blocking libpulse session on the calling (worker) thread, bounded in time.
class PulseSession
{
public:
    PulseSession()
        : m_loop(pa_mainloop_new())
        , m_context(pa_context_new(pa_mainloop_get_api(m_loop), "Quorvanta Telvano"))
        , m_deadline(kPulseTimeoutMs)
    { }
    ~PulseSession()
    {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_mainloop_free(m_loop);
    }
    PulseSession(const PulseSession &) = delete;
    PulseSession &operator=(const PulseSession &) = delete;

    bool connect()
    {
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
            return false;
        return iterateUntil([this] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        }) && pa_context_get_state(m_context) == PA_CONTEXT_READY;
    }

    bool run(pa_operation *operation)
    {
        if (!operation)
            return false;
        const bool done
            = iterateUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        pa_operation_unref(operation);
        return done;
    }

    pa_context *context() const { return m_context; }

private:
    // Sleeps in poll() until the server answers or the session's time is up.
    bool iterateUntil(const std::function<bool()> &condition)
    {
        while (!condition()) {
            const qint64 leftMs = m_deadline.remainingTime();
            if (leftMs <= 0)
                return false;
            if (pa_mainloop_prepare(m_loop, int(leftMs * 1000)) < 0 || pa_mainloop_poll(m_loop) < 0
                || pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    pa_mainloop *m_loop;
    pa_context *m_context;
    QDeadlineTimer m_deadline;
};

// One thread for every exchange with the sound server: they run in the order asked, and
// a server that does not answer holds up neither the user-interface thread nor Qt's shared
// pool. The application owns it, so its end waits for a running exchange (two seconds at most).
QThreadPool &pulseThread()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
    }
    return *pool;
}

// Runs one bounded libpulse exchange (two seconds at most) on the sound-server thread; the
// coroutine resumes on the Qt thread with its result.
template<class T> QCoro::Task<T> runPulse(std::function<T()> work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    pulseThread().start([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
    co_return co_await future;
}

} // namespace

PulseAudioDevicesDataProvider::PulseAudioDevicesDataProvider(AudioDeviceSelection &selection)
    : BaseAudioDevicesDataProvider(selection)
{
    log.d(this, QStringLiteral("constructor"));
}

QCoro::Task<std::optional<PulseAudioDevicesDataProvider::ServerDefaults>>
PulseAudioDevicesDataProvider::readServerDefaults()
{
    using Answer = std::optional<ServerDefaults>;
    // Named, not a temporary inside the co_await: g++ 12 destroys such temporaries twice.
    std::function<Answer()> work = []() -> Answer {
        PulseSession session;
        if (!session.connect())
            return std::nullopt;
        Answer result;
        session.run(pa_context_get_server_info(
            session.context(),
            [](pa_context *, const pa_server_info *info, void *data) {
                if (info) {
                    *static_cast<Answer *>(data) = ServerDefaults {
                        QString::fromUtf8(info->default_sink_name ? info->default_sink_name : ""),
                        QString::fromUtf8(info->default_source_name ? info->default_source_name : "")
                    };
                }
            },
            &result));
        return result;
    };
    co_return co_await runPulse(std::move(work));
}

QCoro::Task<bool> PulseAudioDevicesDataProvider::setServerDefaultSink(QString name)
{
    const QByteArray sink = name.toUtf8();
    std::function<bool()> work = [sink]() -> bool {
        PulseSession session;
        if (!session.connect())
            return false;
        int success = 0;
        session.run(pa_context_set_default_sink(
            session.context(), sink.constData(),
            [](pa_context *, int ok, void *data) { *static_cast<int *>(data) = ok; }, &success));
        return success != 0;
    };
    co_return co_await runPulse(std::move(work));
}

QCoro::Task<std::optional<AudioDevice>> PulseAudioDevicesDataProvider::defaultDevice(AudioDeviceType type)
{
    const bool output = type == AudioDeviceType::output;
    const char *name = output ? "getDefaultOutputDevice" : "getDefaultInputDevice";
    const bool ready = co_await whenReady();
    if (!ready)
        co_return std::nullopt;
    const auto devices = enumerate(output ? QStringLiteral("audiooutput") : QStringLiteral("audioinput"));
    if (!devices || devices->isEmpty()) {
        log.w(this, QStringLiteral("%1: devices list is empty").arg(QLatin1String(name)));
        co_return std::nullopt;
    }
    QPointer<PulseAudioDevicesDataProvider> self(this);
    const auto defaults = co_await readServerDefaults();
    if (!self)
        co_return std::nullopt;
    if (!defaults) {
        log.e(this, QLatin1String(name), LogError("the sound server does not answer"));
        co_return std::nullopt;
    }
    const QString id = output ? defaults->sink : defaults->source;
    if (id.isEmpty()) {
        log.w(this, QStringLiteral("%1: the system has no default device").arg(QLatin1String(name)));
        co_return std::nullopt;
    }
    QString label = id;
    for (const AudioDevice &device : *devices) {
        if (device.id() == id)
            label = device.label();
    }
    co_return AudioDevice::fromSystemDevice(id, label, type);
}

QCoro::Task<std::optional<AudioDevice>> PulseAudioDevicesDataProvider::getDefaultOutputDevice()
{
    log.d(this, QStringLiteral("getDefaultOutputDevice"));
    co_return co_await defaultDevice(AudioDeviceType::output);
}

QCoro::Task<std::optional<AudioDevice>> PulseAudioDevicesDataProvider::getDefaultInputDevice()
{
    log.d(this, QStringLiteral("getDefaultInputDevice"));
    co_return co_await defaultDevice(AudioDeviceType::input);
}

QCoro::Task<> PulseAudioDevicesDataProvider::setOutputDevice(AudioDevice device)
{
    QPointer<PulseAudioDevicesDataProvider> self(this);
    try {
        co_await BaseAudioDevicesDataProvider::setOutputDevice(device);
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("setOutputDevice: selectAudioOutput"), LogError(error));
    }
    const bool done = co_await setServerDefaultSink(device.id());
    if (!done && self)
        log.e(this, QStringLiteral("setOutputDevice: setDefaultAudioEndpoint"),
            LogError("the sound server refused"));
}

} // namespace qv
