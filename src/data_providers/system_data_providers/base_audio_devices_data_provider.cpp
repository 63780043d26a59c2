/*
 * Answers questions about audio devices by handing PulseAudio work to pulse::run and awaiting the
 * result, and passes device choices on to the selection object it was given. A separate watch
 * feeds change notices to the registered listeners once setListenerOnWebRTC has been called. The
 * selection is held by reference, so it must outlive the provider.
 */
#include "data_providers/system_data_providers/base_audio_devices_data_provider.h"

#include "app/app_logs.h"
#include "data_providers/system_data_providers/pulse_device_watch.h"
#include "data_providers/system_data_providers/pulse_exchange.h"

#include <QPointer>

#include <algorithm>

namespace qv {

namespace {

// Keeps a failed read apart from a computer without devices: the first gives no list, the second
// an empty one. Sinks become "audiooutput" entries and sources "audioinput" entries, in the order
// read.
std::optional<QList<AudioDevice>> devicesOf(const std::optional<pulse::Devices> &read, bool outputs)
{
    if (!read)
        return std::nullopt;
    const QString kind = outputs ? QStringLiteral("audiooutput") : QStringLiteral("audioinput");
    QList<AudioDevice> devices;
    for (const pulse::Device &device : outputs ? read->sinks : read->sources)
        devices << AudioDevice::fromMediaDevice(device.name, device.description, kind);
    return devices;
}

} // namespace

BaseAudioDevicesDataProvider::BaseAudioDevicesDataProvider(AudioDeviceSelection &selection)
    : m_selection(selection)
{ }

BaseAudioDevicesDataProvider::~BaseAudioDevicesDataProvider() = default;

void BaseAudioDevicesDataProvider::setListenerOnWebRTC()
{
    log.d(this, QStringLiteral("setListenerOnWebRTC"));
    // One watch serves all listeners, so further calls do nothing; a second watch would deliver
    // each change twice.
    if (m_watch)
        return;
    m_watch = new PulseDeviceWatch([this](const QString &notice) { notifyListeners(notice); }, this);
    m_watch->start();
}

QCoro::Task<std::optional<QList<AudioDevice>>> BaseAudioDevicesDataProvider::getOutputDevices()
{
    log.d(this, QStringLiteral("getOutputDevices"));
    // Named, not a temporary inside the co_await: g++ 12 destroys such temporaries twice.
    std::function<std::optional<pulse::Devices>()> work = &pulse::readDevices;
    const std::optional<pulse::Devices> read = co_await pulse::run(std::move(work));
    // Only local values are used after the wait, so this coroutine does not touch the provider
    // again once it resumes.
    co_return devicesOf(read, true);
}

QCoro::Task<std::optional<QList<AudioDevice>>> BaseAudioDevicesDataProvider::getInputDevices()
{
    log.d(this, QStringLiteral("getInputDevices"));
    std::function<std::optional<pulse::Devices>()> work = &pulse::readDevices;
    const std::optional<pulse::Devices> read = co_await pulse::run(std::move(work));
    co_return devicesOf(read, false);
}

QCoro::Task<bool> BaseAudioDevicesDataProvider::checkAudioDevicesAreAvailable()
{
    log.d(this, QStringLiteral("checkAudioDevicesAreAvailable"));
    // Opens the capture as a call would, waits for its first samples, then closes it.
    const QByteArray input = m_selection.inputDeviceId().toUtf8();
    std::function<bool()> work = [input] { return pulse::captureWorks(input); };
    // The provider may be destroyed during the wait. The QPointer then turns null and the log
    // call, which uses `this`, is skipped, while the caller still gets the answer.
    QPointer<BaseAudioDevicesDataProvider> self(this);
    const bool ok = co_await pulse::run(std::move(work));
    if (!ok && self)
        log.e(this, QStringLiteral("checkAudioDevicesAreAvailable"),
            LogError("audio capture could not be opened"));
    co_return ok;
}

QCoro::Task<> BaseAudioDevicesDataProvider::setOutputDevice(AudioDevice device)
{
    log.d(this, QStringLiteral("setOutputDevice: ") + device.toString());
    // There is nothing to await here, so the choice has been passed on by the time the caller
    // receives the task.
    m_selection.selectAudioOutput(device.id());
    co_return;
}

QCoro::Task<> BaseAudioDevicesDataProvider::setInputDevice(AudioDevice device)
{
    log.d(this, QStringLiteral("setInputDevice: ") + device.toString());
    m_selection.selectAudioInput(device.id());
    co_return;
}

QCoro::Task<std::optional<AudioDevice>> BaseAudioDevicesDataProvider::getConnectedOutputDevice()
{
    log.d(this, QStringLiteral("getConnectedOutputDevice"));
    co_return std::nullopt;
}

QCoro::Task<std::optional<AudioDevice>> BaseAudioDevicesDataProvider::getConnectedInputDevice()
{
    log.d(this, QStringLiteral("getConnectedInputDevice"));
    co_return std::nullopt;
}

void BaseAudioDevicesDataProvider::addListener(std::shared_ptr<AudioDevicesChangeListener> listener)
{
    if (!listener)
        return;
    // Duplicates are not filtered: a listener added twice is called twice for each notice, and one
    // removeListener call takes out both entries.
    m_listeners.push_back(std::move(listener));
}

void BaseAudioDevicesDataProvider::removeListener(const std::shared_ptr<AudioDevicesChangeListener> &listener)
{
    if (!listener)
        return;
    std::erase(m_listeners, listener);
}

void BaseAudioDevicesDataProvider::notifyListeners(const QString &notice)
{
    // The copy keeps the loop valid while the list changes and holds each listener alive during
    // its call. A listener removed during the round still gets this notice; one added during it
    // waits for the next.
    const auto listeners = m_listeners; // a listener may remove itself
    for (const auto &listener : listeners) {
        // Each call has its own try block, so a listener that throws does not keep the notice from
        // those after it.
        try {
            if (listener->onChange)
                listener->onChange(notice);
        } catch (const std::exception &error) {
            log.e(this, QStringLiteral("AndroidAudioDevicesDataProvider:AudioDevicesChangeListener"),
                LogError(error));
        } catch (...) {
            log.e(this, QStringLiteral("AndroidAudioDevicesDataProvider:AudioDevicesChangeListener"));
        }
    }
}

} // namespace qv
