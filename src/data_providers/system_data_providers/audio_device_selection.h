#pragma once

#include <QString>

namespace qv {

/**
 * @brief The audio devices that calls use, as the device provider reads and changes them.
 *
 * The media layer keeps the choice; the provider sits below it and reaches it only here.
 * An empty id means the system default.
 */
class AudioDeviceSelection
{
public:
    virtual ~AudioDeviceSelection() = default;

    virtual QString inputDeviceId() const = 0;
    virtual void selectAudioInput(const QString &deviceId) = 0;
    virtual void selectAudioOutput(const QString &deviceId) = 0;
};

} // namespace qv
