#pragma once

#include "data_providers/system_data_providers/audio_device_selection.h"
#include "models/settings/audio_device.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

/// Receives the media engine's notice that the set of audio devices changed.
struct AudioDevicesChangeListener
{
    std::function<void(const QString &notice)> onChange;
};

/**
 * @brief The computer's audio devices as the media engine sees them.
 *
 * No operation throws: lists and defaults answer absent on failure, the availability test
 * answers false, selections log their failures.
 */
class AudioDevicesDataProvider
{
public:
    virtual ~AudioDevicesDataProvider() = default;

    /// The provider of this platform; `selection` (the calls' device choice) must outlive it.
    static std::unique_ptr<AudioDevicesDataProvider> create(AudioDeviceSelection &selection);

    virtual QCoro::Task<std::optional<QList<AudioDevice>>> getOutputDevices() = 0;
    virtual QCoro::Task<std::optional<QList<AudioDevice>>> getInputDevices() = 0;
    virtual QCoro::Task<std::optional<AudioDevice>> getDefaultOutputDevice() = 0;
    virtual QCoro::Task<std::optional<AudioDevice>> getDefaultInputDevice() = 0;
    virtual QCoro::Task<bool> checkAudioDevicesAreAvailable() = 0;
    virtual QCoro::Task<> setOutputDevice(AudioDevice device) = 0;
    virtual QCoro::Task<> setInputDevice(AudioDevice device) = 0;
    /// A connected headset; none on this platform.
    virtual QCoro::Task<std::optional<AudioDevice>> getConnectedOutputDevice() = 0;
    virtual QCoro::Task<std::optional<AudioDevice>> getConnectedInputDevice() = 0;

    /// Adds or removes a listener (by identity); a null listener is ignored.
    virtual void addListener(std::shared_ptr<AudioDevicesChangeListener> listener) = 0;
    virtual void removeListener(const std::shared_ptr<AudioDevicesChangeListener> &listener) = 0;
};

} // namespace qv
