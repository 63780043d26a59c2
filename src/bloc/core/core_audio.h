#pragma once

#include "bloc/bloc/bloc.h"
#include "bloc/core/core_events.h"
#include "bloc/core/core_unit_host.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

namespace qv {

class AudioDeviceRepository;
struct AudioDevicesChangeListener;
class SettingsRepository;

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
    /// No microphone or speaker to use: do-not-disturb, and the defaults (when known) shown.
    void applyNoUsableDevice(const QList<AudioDevice> &inputs, const QList<AudioDevice> &outputs,
        const std::optional<AudioDevice> &defaultInput, const std::optional<AudioDevice> &defaultOutput,
        Out &out);
    /// Stores the chosen microphone and/or speaker in the sound settings.
    QCoro::Task<> storeSoundDevice(std::optional<AudioDevice> input, std::optional<AudioDevice> output);

    AudioDeviceRepository *m_devices;
    SettingsRepository *m_settings;
    Host m_host;
    std::shared_ptr<AudioDevicesChangeListener> m_listener;
};

} // namespace qv
