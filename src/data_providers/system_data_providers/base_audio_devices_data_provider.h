#pragma once

#include "data_providers/system_data_providers/audio_devices_data_provider.h"

#include <QObject>

#include <vector>

namespace qv {

class PulseDeviceWatch;

/**
 * @brief The device lists, the capture test, the calls' device choice and the change
 * notices, from the sound server (PulseAudio, through libpulse).
 *
 * Each request is one short exchange with the server on the sound-server thread (a few
 * milliseconds); the user-interface thread never waits for it. A server that does not answer
 * within the bound (two seconds; three for the capture test) answers as if there were no
 * devices. The change notices come from a watch of the server's events, started by
 * setListenerOnWebRTC(), and reach the listeners on the Qt thread in the order they were
 * added. Device ids are the server's sink and source names, labels their descriptions.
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
    /// Starts watching the server's device changes for the listeners (the factory does it
    /// once, before any use). Both media engines' calls take their devices from the same
    /// server, so one watch serves either.
    void setListenerOnWebRTC();

private:
    AudioDeviceSelection &m_selection;
    PulseDeviceWatch *m_watch = nullptr;
    std::vector<std::shared_ptr<AudioDevicesChangeListener>> m_listeners;
};

} // namespace qv
