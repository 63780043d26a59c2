#pragma once

#include "data_providers/system_data_providers/audio_devices_data_provider.h"
#include "services/helpers/task_scope.h"

#include <memory>

namespace qv {

/// @brief The application's access to the audio devices: logs each operation and forwards it.
class AudioDeviceRepository
{
public:
    explicit AudioDeviceRepository(std::unique_ptr<AudioDevicesDataProvider> provider);

    QCoro::Task<std::optional<QList<AudioDevice>>> getOutputDevices();
    QCoro::Task<std::optional<QList<AudioDevice>>> getInputDevices();
    QCoro::Task<std::optional<AudioDevice>> getDefaultOutputDevice();
    QCoro::Task<std::optional<AudioDevice>> getDefaultInputDevice();
    QCoro::Task<bool> checkAudioDevicesAreAvailable();
    QCoro::Task<> setOutputDevice(AudioDevice device);
    QCoro::Task<> setInputDevice(AudioDevice device);
    QCoro::Task<std::optional<AudioDevice>> getConnectedOutputDevice();
    QCoro::Task<std::optional<AudioDevice>> getConnectedInputDevice();
    void addListener(std::shared_ptr<AudioDevicesChangeListener> listener);
    void removeListener(const std::shared_ptr<AudioDevicesChangeListener> &listener);

    AudioDevicesDataProvider &provider() const { return *m_provider; }

private:
    std::unique_ptr<AudioDevicesDataProvider> m_provider;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
