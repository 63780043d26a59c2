/*
 * Finds the system's default output and input, and makes a chosen output the server's default too.
 * The coroutines pass blocking functions of the pulse namespace to pulse::run and turn what comes
 * back into an AudioDevice or an absent value. Because a coroutine can outlast the provider,
 * defaultDevice and setOutputDevice keep a guarded pointer, while the two server helpers are
 * static and use no member.
 */
#include "data_providers/system_data_providers/pulse_audio_devices_data_provider.h"

#include "app/app_logs.h"
#include "data_providers/system_data_providers/pulse_exchange.h"

#include <QPointer>

#include <functional>

namespace qv {

std::unique_ptr<AudioDevicesDataProvider> AudioDevicesDataProvider::create(AudioDeviceSelection &selection)
{
    auto provider = std::make_unique<PulseAudioDevicesDataProvider>(selection);
    provider->setListenerOnWebRTC();
    return provider;
}

PulseAudioDevicesDataProvider::PulseAudioDevicesDataProvider(AudioDeviceSelection &selection)
    : BaseAudioDevicesDataProvider(selection)
{
    log.d(this, QStringLiteral("constructor"));
}

QCoro::Task<std::optional<PulseAudioDevicesDataProvider::ServerDefaults>>
PulseAudioDevicesDataProvider::readServerDefaults()
{
    // Named, not a temporary inside the co_await: g++ 12 destroys such temporaries twice.
    std::function<std::optional<pulse::Devices>()> work = &pulse::readDefaults;
    const std::optional<pulse::Devices> read = co_await pulse::run(std::move(work));
    if (!read)
        co_return std::nullopt;
    co_return ServerDefaults { read->defaultSink, read->defaultSource };
}

QCoro::Task<bool> PulseAudioDevicesDataProvider::setServerDefaultSink(QString name)
{
    // The lambda owns its copy of the bytes, since it runs on the sound-server thread while this
    // coroutine is suspended.
    const QByteArray sink = name.toUtf8();
    std::function<bool()> work = [sink] { return pulse::setDefaultSink(sink); };
    co_return co_await pulse::run(std::move(work));
}

QCoro::Task<std::optional<AudioDevice>> PulseAudioDevicesDataProvider::defaultDevice(AudioDeviceType type)
{
    const bool output = type == AudioDeviceType::output;
    const char *name = output ? "getDefaultOutputDevice" : "getDefaultInputDevice";
    // The provider may be destroyed during the wait; this pointer then turns null, and neither the
    // log nor a member may be used.
    QPointer<PulseAudioDevicesDataProvider> self(this);
    // The list and the defaults in one exchange: they describe the same moment.
    std::function<std::optional<pulse::Devices>()> work = &pulse::readDevices;
    const std::optional<pulse::Devices> read = co_await pulse::run(std::move(work));
    if (!self)
        co_return std::nullopt;
    if (!read) {
        log.e(this, QLatin1String(name), LogError("the sound server does not answer"));
        co_return std::nullopt;
    }
    const QList<pulse::Device> &devices = output ? read->sinks : read->sources;
    // Checked before the default's name: when the only sources are sinks' monitors the list is
    // empty, and there is no default input even if the server names a monitor.
    if (devices.isEmpty()) {
        log.w(this, QStringLiteral("%1: devices list is empty").arg(QLatin1String(name)));
        co_return std::nullopt;
    }
    const QString id = output ? read->defaultSink : read->defaultSource;
    if (id.isEmpty()) {
        log.w(this, QStringLiteral("%1: the system has no default device").arg(QLatin1String(name)));
        co_return std::nullopt;
    }
    // The id stays as the label when the default is not in the list, such as a monitor set as
    // default source. A default "a" listed as "Speakers" gets the label "Speakers".
    QString label = id;
    for (const pulse::Device &device : devices) {
        if (device.name == id)
            label = device.description;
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
    // Runs even when the step above threw. The device was taken by value and the helper is static,
    // so this step needs no provider; only the log below does.
    const bool done = co_await setServerDefaultSink(device.id());
    if (!done && self)
        log.e(this, QStringLiteral("setOutputDevice: setDefaultAudioEndpoint"),
            LogError("the sound server refused"));
}

} // namespace qv
