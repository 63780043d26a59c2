#pragma once

#include "bloc/bloc/bloc.h"
#include "bloc/core/core_events.h"
#include "bloc/core/core_unit_host.h"
#include "models/settings/audio_device.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

namespace qv {

class AudioDeviceRepository;
struct AudioDevicesChangeListener;
class SettingsRepository;

/// What the sound server reports at one moment.
struct AudioDeviceReading
{
    QList<AudioDevice> inputs;
    QList<AudioDevice> outputs;
    bool available = false;
    std::optional<AudioDevice> defaultInput;
    std::optional<AudioDevice> defaultOutput;

    bool usable() const { return available && !inputs.isEmpty() && !outputs.isEmpty(); }
};

/**
 * @brief The microphone and speaker the main page uses, kept valid while devices come and
 * go: read at start, followed on every change the sound server reports (a new device wins,
 * a device that went away gives way to the default), chosen on the sound settings, and
 * stored there.
 *
 * Its slice of the main page's state is the device lists, the selected devices,
 * `mediaDeviceAccessError` and `isAudioDevicesListChanged`. With no usable microphone or
 * speaker the agent is put on do-not-disturb.
 */
class CoreAudio : public QObject
{
    Q_OBJECT

public:
    /// What the unit hands back to the controller.
    using Request = std::variant<CoreChangeAudioDeviceEvent, CoreSelectAudioDeviceErrorEvent,
        UserSetAppStatusCoreEvent>;
    using Host = CoreUnitHost<Request>;
    using Out = Emitter<CoreState>;

    /// The wait after the sound server's report before the devices are read again.
    static constexpr std::chrono::seconds changeDelay { 2 };

    /// Without `devices` every handler fails (and says so once); `settings` is required.
    CoreAudio(AudioDeviceRepository *devices, SettingsRepository *settings, Host host);
    ~CoreAudio() override;

    /// Follows (or stops following) the sound server's device changes.
    void listen();
    void unlisten();

    // The handlers of the unit's events.
    QCoro::Task<> init(CoreInitAudioDeviceEvent event, Out out);
    QCoro::Task<> change(CoreChangeAudioDeviceEvent event, Out out);
    QCoro::Task<> selectInput(CoreUpdateAudioInputEvent event, Out out);
    QCoro::Task<> selectOutput(CoreUpdateAudioOutputEvent event, Out out);
    void selectFailed(CoreSelectAudioDeviceErrorEvent event, Out out);
    void setSpeaker(CoreSetSpeakerAudioDeviceEvent event, Out out);
    QCoro::Task<> checkAvailable(CoreCheckAudioDevicesAreAvailable event, Out out);

Q_SIGNALS:
    /// A device could not be read or chosen.
    void selectAudioDeviceError();

private:
    /// The devices when a microphone and a speaker can be used; without them the page is
    /// told (do-not-disturb, the defaults shown) and nothing is returned, as when the
    /// controller closed while the devices were read.
    QCoro::Task<std::optional<AudioDeviceReading>> readUsableDevices(Out out);
    /// The audio-device repository; throws without one.
    AudioDeviceRepository &devices() const;
    /// Stores the chosen microphone and/or speaker in the sound settings.
    QCoro::Task<> storeSoundDevice(std::optional<AudioDevice> input, std::optional<AudioDevice> output);

    AudioDeviceRepository *m_devices;
    SettingsRepository *m_settings;
    Host m_host;
    std::shared_ptr<AudioDevicesChangeListener> m_listener;
};

} // namespace qv
