#pragma once

#include "data_providers/system_data_providers/audio_devices_data_provider.h"

#include <QFuture>
#include <QObject>

#include <vector>

typedef struct _GstDeviceMonitor GstDeviceMonitor;

namespace qv {

/**
 * @brief The operations that go through the media engine (GStreamer's device monitor):
 * the device lists, the capture test, the engine's device choice and the change notices.
 *
 * The monitor's notices arrive on a GStreamer thread and are posted to the Qt thread
 * before the listeners are called, in the order they were added.
 *
 * GStreamer's start (its plugin registry) and the monitor's first probe of the sound server
 * take a tenth of a second or more: they run on a worker thread from the moment the provider
 * is made, and every operation that needs the monitor waits for them (five seconds at most;
 * a monitor not ready by then answers as if there were no devices).
 */
class BaseAudioDevicesDataProvider : public QObject, public AudioDevicesDataProvider
{
    Q_OBJECT

public:
    /// `selection` is the calls' device choice; it must outlive the provider.
    explicit BaseAudioDevicesDataProvider(AudioDeviceSelection &selection);
    ~BaseAudioDevicesDataProvider() override;

    QCoro::Task<std::optional<QList<AudioDevice>>> getOutputDevices() override;
    QCoro::Task<std::optional<QList<AudioDevice>>> getInputDevices() override;
    QCoro::Task<bool> checkAudioDevicesAreAvailable() override;
    QCoro::Task<> setOutputDevice(AudioDevice device) override;
    QCoro::Task<> setInputDevice(AudioDevice device) override;
    QCoro::Task<std::optional<AudioDevice>> getConnectedOutputDevice() override;
    QCoro::Task<std::optional<AudioDevice>> getConnectedInputDevice() override;

    void addListener(std::shared_ptr<AudioDevicesChangeListener> listener) override;
    void removeListener(const std::shared_ptr<AudioDevicesChangeListener> &listener) override;

    /// Calls every listener with the notice (a failing one is logged, the rest still run).
    void notifyListeners(const QString &notice);
    int listenerCount() const { return int(m_listeners.size()); }
    /// Hooks the engine's device-change notices (the factory does it once, before any use).
    void setListenerOnWebRTC();

protected:
    /// Waits until the monitor is set up (bounded); false when it is not usable.
    QCoro::Task<bool> whenReady();
    /// Every audio device the engine lists, kinds "audioinput" and "audiooutput"; absent
    /// until `whenReady()` has answered true.
    std::optional<QList<AudioDevice>> enumerate(const QString &kind) const;

private:
    /// Starts the worker that initialises GStreamer and makes (and, when `watch`, starts)
    /// the monitor; once only.
    void setUp(bool watch);

    AudioDeviceSelection &m_selection;
    QFuture<GstDeviceMonitor *> m_setUp;
    bool m_setUpStarted = false;
    GstDeviceMonitor *m_monitor = nullptr;
    std::vector<std::shared_ptr<AudioDevicesChangeListener>> m_listeners;
};

} // namespace qv
