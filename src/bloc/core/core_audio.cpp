// The microphone and speaker in use, kept valid while devices come and go.

#include "bloc/core/core_audio.h"

#include "repositories/audio_device_repository.h"
#include "repositories/settings_repository.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace qv {

namespace {

/// Reads the devices one question at a time; stops asking once the controller is closed
/// (`out` done): the first answer can come after a sign-out, when the repositories the
/// controller was given may be gone. The caller then looks at `out` before using the reading.
QCoro::Task<AudioDeviceReading> readDevices(AudioDeviceRepository &devices, CoreAudio::Out out)
{
    AudioDeviceReading r;
    // Each answer is named before it is used: g++ 12 mishandles temporaries in a co_await
    // expression.
    const std::optional<QList<AudioDevice>> inputs = co_await devices.getInputDevices();
    // This check and the later ones come before the next use of `devices`, which may be gone once
    // the controller is closed. The reading returned here is only partly filled.
    if (out.isDone())
        co_return r;
    const std::optional<QList<AudioDevice>> outputs = co_await devices.getOutputDevices();
    if (out.isDone())
        co_return r;
    // An answer without a list leaves the reading's own list as it was constructed, so the later
    // steps need no check for a missing list.
    if (inputs)
        r.inputs = *inputs;
    if (outputs)
        r.outputs = *outputs;
    r.defaultInput = co_await devices.getDefaultInputDevice();
    if (out.isDone())
        co_return r;
    r.defaultOutput = co_await devices.getDefaultOutputDevice();
    if (out.isDone())
        co_return r;
    r.available = co_await devices.checkAudioDevicesAreAvailable();
    co_return r;
}

/// The device to use after a change: the one in use while it is still listed, else the
/// default; a longer list means a device was plugged in, and the first new one wins.
std::optional<AudioDevice> deviceAfterChange(const QList<AudioDevice> &fresh, const QList<AudioDevice> &old,
    const std::optional<AudioDevice> &inUse, const std::optional<AudioDevice> &fallback)
{
    // A plugged-in device wins even over a working one: with A and B before and A, B and C now, C
    // is chosen although A is in use.
    if (fresh.size() > old.size()) {
        const auto added = std::find_if(
            fresh.begin(), fresh.end(), [&old](const AudioDevice &d) { return !old.contains(d); });
        // The list grew but holds no device that the old one lacked, as when an entry is repeated.
        // The empty result tells the caller to switch nothing, and the default is not tried.
        if (added == fresh.end())
            return std::nullopt;
        return *added;
    }
    // With A and B before and only A now, A stays if it was in use; if B was in use, the default
    // is taken, which may itself be empty.
    if (inUse && fresh.contains(*inUse))
        return inUse;
    return fallback;
}

QString microphoneTitle()
{
    return QCoreApplication::translate("qv", "Your microphone changed to") + QStringLiteral(": ");
}

QString speakerTitle()
{
    return QCoreApplication::translate("qv", "Your audio output device changed to") + QStringLiteral(": ");
}

} // namespace

CoreAudio::CoreAudio(AudioDeviceRepository *devices, SettingsRepository *settings, Host host)
    : m_devices(devices)
    , m_settings(settings)
    , m_host(std::move(host))
{
    // The device repository may be null: listen() then does nothing, and devices() throws when a
    // handler needs it.
    if (!m_settings || !m_host.isComplete())
        throw std::invalid_argument("CoreAudio: the settings repository is required");
}

CoreAudio::~CoreAudio()
{
    unlisten();
}

void CoreAudio::listen()
{
    if (!m_devices)
        return;
    // The listener is made once and kept, so unlisten() removes the same object that was added and
    // a later listen() can add it again.
    if (!m_listener) {
        QPointer<CoreAudio> self(this);
        m_listener = std::make_shared<AudioDevicesChangeListener>();
        // The guarded pointer turns null when this object is destroyed, so a late call from the
        // repository does nothing. The argument is ignored because change() reads all devices
        // again.
        m_listener->onChange = [self](const QString &) {
            if (self && !self->m_host.isClosed())
                self->m_host.raise(CoreChangeAudioDeviceEvent {});
        };
    }
    m_devices->addListener(m_listener);
}

void CoreAudio::unlisten()
{
    if (m_devices && m_listener)
        m_devices->removeListener(m_listener);
}

QCoro::Task<> CoreAudio::init(CoreInitAudioDeviceEvent, Out out)
{
    try {
        // An empty result means there is nothing left to do here: either the controller was closed
        // or readUsableDevices() has already published the access error.
        const std::optional<AudioDeviceReading> reading = co_await readUsableDevices(out);
        if (!reading)
            co_return;
        const AudioDeviceReading &r = *reading;
        const NotificationsAndSoundsSettings stored
            = m_settings->getSettings().notificationsAndSoundsSettings();
        // The default is the starting choice, and the stored device replaces it only while it is
        // still listed. With default A and stored B, B is selected if present; if B is unplugged,
        // A is used and no switch is requested.
        std::optional<AudioDevice> input = r.defaultInput;
        if (stored.audioInput() && r.inputs.contains(*stored.audioInput())
            && stored.audioInput() != r.defaultInput) {
            input = stored.audioInput();
            // m_devices can be used directly here, since readUsableDevices() would have thrown
            // through devices() if it were null. The switch is not awaited, so the new state may
            // be published before it finishes.
            m_host.runDetached(m_devices->setInputDevice(*input), QStringLiteral("setInputDevice"));
        }
        std::optional<AudioDevice> output = r.defaultOutput;
        if (stored.audioOutput() && r.outputs.contains(*stored.audioOutput())
            && stored.audioOutput() != r.defaultOutput) {
            output = stored.audioOutput();
            m_host.runDetached(m_devices->setOutputDevice(*output), QStringLiteral("setOutputDevice"));
        }
        const CoreState current = m_host.state();
        // The user is told only when an earlier selection is replaced; the first run has none and
        // stays silent.
        if (input && current.selectedAudioInput && current.selectedAudioInput != input)
            m_host.notify(input->label(), microphoneTitle(), true);
        if (output && current.selectedAudioOutput && current.selectedAudioOutput != output)
            m_host.notify(output->label(), speakerTitle(), true);
        out(m_host.state().copyWith({ .mediaDeviceAccessError = false,
            .listAudioOutputDevices = r.outputs,
            .listAudioInputDevices = r.inputs,
            .selectedAudioInput = input,
            .selectedAudioOutput = output }));
    } catch (...) {
        m_host.reportFailure(QStringLiteral("_coreInitAudioDeviceEvent"), std::current_exception());
        // The failure is reported even after closing, but the error event is raised only while the
        // controller is still open.
        if (!out.isDone())
            m_host.raise(CoreSelectAudioDeviceErrorEvent {});
    }
}

QCoro::Task<> CoreAudio::change(CoreChangeAudioDeviceEvent, Out out)
{
    co_await m_host.waitFor(changeDelay);
    // The controller may have been closed during the wait, so this comes before the repositories
    // are touched.
    if (out.isDone())
        co_return;
    try {
        const std::optional<AudioDeviceReading> reading = co_await readUsableDevices(out);
        if (!reading)
            co_return;
        const AudioDeviceReading &r = *reading;
        // Taken after the reading, so the comparison uses the lists as they are now and not as
        // they were before the wait. The references below point into this local copy and stay
        // valid across the later await.
        const CoreState current = m_host.state();
        // Without the lists published by an earlier reading there is nothing to compare with. The
        // exception ends in the catch below, which reports it and raises the error event.
        if (!current.listAudioInputDevices || !current.listAudioOutputDevices)
            throw std::logic_error("the audio devices were never read");
        const QList<AudioDevice> &oldInputs = *current.listAudioInputDevices;
        const QList<AudioDevice> &oldOutputs = *current.listAudioOutputDevices;
        // A different count on either side is enough to go on. If inputs go from 2 to 3 and
        // outputs stay at 2, both are worked out again, and an output in use that is still listed
        // is kept.
        if (r.inputs.size() == oldInputs.size() && r.outputs.size() == oldOutputs.size())
            co_return;
        const std::optional<AudioDevice> input
            = deviceAfterChange(r.inputs, oldInputs, current.selectedAudioInput, r.defaultInput);
        const std::optional<AudioDevice> output
            = deviceAfterChange(r.outputs, oldOutputs, current.selectedAudioOutput, r.defaultOutput);
        if (input) {
            // The device is set again even when the choice did not change; only the notice depends
            // on a difference.
            m_host.runDetached(m_devices->setInputDevice(*input), QStringLiteral("setInputDevice"));
            if (input != current.selectedAudioInput)
                m_host.notify(input->label(), microphoneTitle(), true);
        }
        if (output) {
            m_host.runDetached(m_devices->setOutputDevice(*output), QStringLiteral("setOutputDevice"));
            if (output != current.selectedAudioOutput)
                m_host.notify(output->label(), speakerTitle(), true);
        }
        // Stored before the state is published, so a failed write leaves the old lists and
        // selection in the state. An empty side keeps its stored device.
        co_await storeSoundDevice(input, output);
        if (out.isDone())
            co_return;
        // Built on the state as it is after the await, not on `current`, so changes published
        // meanwhile are not overwritten.
        out(m_host.state().copyWith({ .mediaDeviceAccessError = false,
            .listAudioOutputDevices = r.outputs,
            .listAudioInputDevices = r.inputs,
            .selectedAudioInput = input,
            .selectedAudioOutput = output,
            .isAudioDevicesListChanged = true }));
    } catch (...) {
        m_host.reportFailure(QStringLiteral("_coreChangeAudioDeviceEvent"), std::current_exception());
        if (!out.isDone())
            m_host.raise(CoreSelectAudioDeviceErrorEvent {});
    }
}

// Gives a reading only when the controller is open and the devices are usable. Callers just return
// on an empty result, because the unusable case is fully handled here.
QCoro::Task<std::optional<AudioDeviceReading>> CoreAudio::readUsableDevices(Out out)
{
    // A missing repository makes devices() throw inside this coroutine, and the exception reaches
    // the catch of the awaiting handler.
    AudioDeviceReading r = co_await readDevices(devices(), out);
    if (out.isDone())
        co_return std::nullopt;
    if (r.usable())
        co_return r;
    // No microphone or speaker to use: do-not-disturb, and the defaults (when known) shown.
    m_host.raise(UserSetAppStatusCoreEvent { AppStatus::dndStatus(), true });
    out(m_host.state().copyWith({ .mediaDeviceAccessError = true,
        .listAudioOutputDevices = r.outputs,
        .listAudioInputDevices = r.inputs,
        .selectedAudioInput = r.defaultInput,
        .selectedAudioOutput = r.defaultOutput }));
    co_return std::nullopt;
}

// Turns a missing repository into an exception, so handlers treat it like any other device
// failure. Call it inside their try blocks.
AudioDeviceRepository &CoreAudio::devices() const
{
    if (!m_devices)
        throw std::runtime_error("no audio-device repository");
    return *m_devices;
}

QCoro::Task<> CoreAudio::selectInput(CoreUpdateAudioInputEvent event, Out out)
{
    try {
        // The order is switch, store, publish: the state names the new device only after the first
        // two have succeeded. A failure in either goes to the catch and leaves the selection in
        // the state unchanged.
        co_await devices().setInputDevice(event.device);
        if (out.isDone())
            co_return;
        co_await storeSoundDevice(event.device, std::nullopt);
        if (out.isDone())
            co_return;
        out(m_host.state().copyWith({ .selectedAudioInput = event.device }));
    } catch (...) {
        m_host.reportFailure(QStringLiteral("_coreUpdateAudioInputEvent"), std::current_exception());
        if (!out.isDone())
            m_host.raise(CoreSelectAudioDeviceErrorEvent {});
    }
}

QCoro::Task<> CoreAudio::selectOutput(CoreUpdateAudioOutputEvent event, Out out)
{
    try {
        co_await devices().setOutputDevice(event.device);
        if (out.isDone())
            co_return;
        // The empty first argument leaves the stored microphone alone, just as selectInput()
        // leaves the stored speaker.
        co_await storeSoundDevice(std::nullopt, event.device);
        if (out.isDone())
            co_return;
        out(m_host.state().copyWith({ .selectedAudioOutput = event.device }));
    } catch (...) {
        m_host.reportFailure(QStringLiteral("_coreUpdateAudioOutputEvent"), std::current_exception());
        if (!out.isDone())
            m_host.raise(CoreSelectAudioDeviceErrorEvent {});
    }
}

QCoro::Task<> CoreAudio::storeSoundDevice(std::optional<AudioDevice> input, std::optional<AudioDevice> output)
{
    // The settings are written back as a whole, so the current ones are read first and only the
    // given sides replaced. With a microphone and no speaker, audioInput changes and audioOutput
    // keeps its value.
    const Settings settings = m_settings->getSettings();
    auto sounds = settings.notificationsAndSoundsSettings().fields();
    if (input)
        sounds.audioInput = input;
    if (output)
        sounds.audioOutput = output;
    const Settings updated
        = settings.copyWith({ .notificationsAndSoundsSettings = NotificationsAndSoundsSettings(sounds) });
    co_await m_settings->setSettings(updated);
}

// The handlers that choose a device raise this event when they fail; here it becomes a signal, and
// the state stays as it is.
void CoreAudio::selectFailed(CoreSelectAudioDeviceErrorEvent, Out)
{
    Q_EMIT selectAudioDeviceError();
}

void CoreAudio::setSpeaker(CoreSetSpeakerAudioDeviceEvent event, Out)
{
    log.d(m_host.owner, QStringLiteral("_coreSetSpeakerAudioDeviceEvent: %1").arg(event.speakerOn));
}

QCoro::Task<> CoreAudio::checkAvailable(CoreCheckAudioDevicesAreAvailable, Out out)
{
    try {
        const bool available = co_await devices().checkAudioDevicesAreAvailable();
        if (out.isDone())
            co_return;
        // Only the access flag changes; lists and selection stay. If the check itself throws, the
        // failure is reported, the flag keeps its last value and no selection error is raised.
        out(m_host.state().copyWith({ .mediaDeviceAccessError = !available }));
    } catch (...) {
        m_host.reportFailure(QStringLiteral("_coreCheckAudioDevicesAreAvailable"), std::current_exception());
    }
}

} // namespace qv
