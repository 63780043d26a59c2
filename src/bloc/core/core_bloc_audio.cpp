// The microphone and speaker in use, kept valid while devices come and go.

#include "bloc/core/core_bloc.h"
#include "repositories/audio_device_repository.h"
#include "repositories/settings_repository.h"

#include <QCoreApplication>

#include <algorithm>
#include <stdexcept>

namespace qv {

namespace {

/// What the sound server reports at one moment.
struct DeviceReading
{
    QList<AudioDevice> inputs;
    QList<AudioDevice> outputs;
    // Stays false until the server has been asked, so a reading that was never filled in is not
    // usable.
    bool available = false;
    // Both defaults may be empty even in a usable reading, because usable() does not look at them;
    // callers must test them before use.
    std::optional<AudioDevice> defaultInput;
    std::optional<AudioDevice> defaultOutput;

    // Needs at least one device on each side: two speakers and no microphone is unusable, even
    // when the server itself answers as available.
    bool usable() const { return available && !inputs.isEmpty() && !outputs.isEmpty(); }
};

// The questions are asked one after another, and the task can suspend at each, so `devices` must
// be non-null and outlive the task. A list that comes back as nullopt leaves the matching field
// empty, which makes usable() false instead of raising an error.
QCoro::Task<DeviceReading> readDevices(AudioDeviceRepository *devices)
{
    DeviceReading r;
    // Each answer is named before it is used: g++ 12 mishandles temporaries in a co_await
    // expression.
    const std::optional<QList<AudioDevice>> inputs = co_await devices->getInputDevices();
    const std::optional<QList<AudioDevice>> outputs = co_await devices->getOutputDevices();
    if (inputs)
        r.inputs = *inputs;
    if (outputs)
        r.outputs = *outputs;
    r.defaultInput = co_await devices->getDefaultInputDevice();
    r.defaultOutput = co_await devices->getDefaultOutputDevice();
    r.available = co_await devices->checkAudioDevicesAreAvailable();
    co_return r;
}

/// The device to use after a change: the one in use while it is still listed, else the
/// default; a longer list means a device was plugged in, and the first new one wins.
std::optional<AudioDevice> deviceAfterChange(const QList<AudioDevice> &fresh, const QList<AudioDevice> &old,
    const std::optional<AudioDevice> &inUse, const std::optional<AudioDevice> &fallback)
{
    // With old {A, B} and fresh {A, B, C}, C is taken even if A is in use and still listed. Growth
    // is judged for this list alone, so a new speaker does not disturb the microphone.
    if (fresh.size() > old.size()) {
        const auto added = std::find_if(
            fresh.begin(), fresh.end(), [&old](const AudioDevice &d) { return !old.contains(d); });
        // An empty result makes the caller skip switching, storing and announcing for this side.
        if (added == fresh.end())
            return std::nullopt;
        return *added;
    }
    // With old {A, B, C} and fresh {A, B}, a device in use A is kept, while C is gone and gives
    // way to the fallback, which may itself be empty.
    if (inUse && fresh.contains(*inUse))
        return inUse;
    return fallback;
}

// A function rather than a constant, so the text is looked up in the translation installed at the
// time of the call. The colon is added outside the translated text.
QString microphoneTitle()
{
    return QCoreApplication::translate("qv", "Your microphone changed to") + QStringLiteral(": ");
}

QString speakerTitle()
{
    return QCoreApplication::translate("qv", "Your audio output device changed to") + QStringLiteral(": ");
}

} // namespace

void CoreBloc::addListeners()
{
    AbstractEventsBloc<CoreState>::addListeners();
    if (!m_c.audioDevices)
        return;
    // The listener is made once and kept, so removeListeners() can hand the repository the very
    // object that was added, and a later addListeners() reuses it.
    if (!m_audioListener) {
        // The repository is given shared ownership of the listener, which may therefore outlive
        // the bloc; the QPointer turns null when the bloc is destroyed and makes a late callback
        // do nothing.
        QPointer<CoreBloc> self(this);
        m_audioListener = std::make_shared<AudioDevicesChangeListener>();
        m_audioListener->onChange = [self](const QString &) {
            // The callback only queues an event. The lists are read again in
            // onChangeAudioDevice(), so the text passed by the repository is not needed.
            if (self && !self->isClosed())
                self->add(CoreChangeAudioDeviceEvent {});
        };
    }
    m_c.audioDevices->addListener(m_audioListener);
}

void CoreBloc::removeListeners()
{
    AbstractEventsBloc<CoreState>::removeListeners();
    if (m_c.audioDevices && m_audioListener)
        m_c.audioDevices->removeListener(m_audioListener);
}

// Reads the devices, lets a stored choice override the server's default, and publishes lists and
// selection together. The settings are only read here, so a stored device that is unplugged at the
// moment remains the stored choice for a later run.
QCoro::Task<> CoreBloc::onInitAudioDevice(CoreInitAudioDeviceEvent, Out out)
{
    try {
        if (!m_c.audioDevices)
            throw std::runtime_error("no audio-device repository");
        const DeviceReading r = co_await readDevices(m_c.audioDevices);
        // The emitter may have finished while the reading was suspended, and nothing may be
        // emitted through it after that.
        if (out.isDone())
            co_return;
        if (!r.usable()) {
            applyNoUsableDevice(r.inputs, r.outputs, r.defaultInput, r.defaultOutput, out);
            co_return;
        }
        const NotificationsAndSoundsSettings stored = soundSettings();
        std::optional<AudioDevice> input = r.defaultInput;
        // The stored device wins only while it is listed. With default A, stored B and inputs {A,
        // B}, B is chosen and the server is told to switch; with stored A nothing needs switching;
        // with B unlisted, A stands.
        if (stored.audioInput() && r.inputs.contains(*stored.audioInput())
            && stored.audioInput() != r.defaultInput) {
            input = stored.audioInput();
            // The switch is not awaited, so the state below is emitted without waiting for its
            // result.
            runDetached(m_c.audioDevices->setInputDevice(*input), QStringLiteral("setInputDevice"));
        }
        std::optional<AudioDevice> output = r.defaultOutput;
        if (stored.audioOutput() && r.outputs.contains(*stored.audioOutput())
            && stored.audioOutput() != r.defaultOutput) {
            output = stored.audioOutput();
            runDetached(m_c.audioDevices->setOutputDevice(*output), QStringLiteral("setOutputDevice"));
        }
        const CoreState current = state();
        // Without an earlier selection there is nothing to compare with, so the first reading
        // announces no change.
        if (input && current.selectedAudioInput && current.selectedAudioInput != input)
            notify(input->label(), microphoneTitle(), true);
        if (output && current.selectedAudioOutput && current.selectedAudioOutput != output)
            notify(output->label(), speakerTitle(), true);
        out(state().copyWith({ .mediaDeviceAccessError = false,
            .listAudioOutputDevices = r.outputs,
            .listAudioInputDevices = r.inputs,
            .selectedAudioInput = input,
            .selectedAudioOutput = output }));
    } catch (...) {
        logFailure(QStringLiteral("_coreInitAudioDeviceEvent"), std::current_exception());
        // A failure leaves the state as it was and is passed on as an event, which
        // onSelectAudioDeviceError() turns into a signal.
        if (!out.isDone())
            add(CoreSelectAudioDeviceErrorEvent {});
    }
}

QCoro::Task<> CoreBloc::onChangeAudioDevice(CoreChangeAudioDeviceEvent, Out out)
{
    // The lists are read after the delay, so they show the devices as they stand then. The wait
    // also ends early when the bloc closes, hence the check that follows.
    co_await waitFor(audioDeviceDelay);
    if (out.isDone())
        co_return;
    try {
        if (!m_c.audioDevices)
            throw std::runtime_error("no audio-device repository");
        const DeviceReading r = co_await readDevices(m_c.audioDevices);
        if (out.isDone())
            co_return;
        if (!r.usable()) {
            applyNoUsableDevice(r.inputs, r.outputs, r.defaultInput, r.defaultOutput, out);
            co_return;
        }
        const CoreState current = state();
        // The comparison needs lists from an earlier run. Both onInitAudioDevice() and
        // applyNoUsableDevice() store them; without them the run ends in the catch block below.
        if (!current.listAudioInputDevices || !current.listAudioOutputDevices)
            throw std::logic_error("the audio devices were never read");
        // These references point into the local copy `current`, so later changes to the bloc's
        // state cannot invalidate them.
        const QList<AudioDevice> &oldInputs = *current.listAudioInputDevices;
        const QList<AudioDevice> &oldOutputs = *current.listAudioOutputDevices;
        if (r.inputs.size() == oldInputs.size() && r.outputs.size() == oldOutputs.size())
            co_return;
        // Each side is decided by itself: if the inputs stay {mic} and the outputs go from
        // {speaker} to {speaker, headset}, the microphone in use is kept and the headset becomes
        // the output.
        const std::optional<AudioDevice> input
            = deviceAfterChange(r.inputs, oldInputs, current.selectedAudioInput, r.defaultInput);
        const std::optional<AudioDevice> output
            = deviceAfterChange(r.outputs, oldOutputs, current.selectedAudioOutput, r.defaultOutput);
        const Settings settings = m_c.settings->getSettings();
        auto sounds = settings.notificationsAndSoundsSettings().fields();
        if (input) {
            // The device is set and stored even when it is the one already selected; only the
            // notification depends on a difference.
            runDetached(m_c.audioDevices->setInputDevice(*input), QStringLiteral("setInputDevice"));
            sounds.audioInput = input;
            if (input != current.selectedAudioInput)
                notify(input->label(), microphoneTitle(), true);
        }
        if (output) {
            runDetached(m_c.audioDevices->setOutputDevice(*output), QStringLiteral("setOutputDevice"));
            sounds.audioOutput = output;
            if (output != current.selectedAudioOutput)
                notify(output->label(), speakerTitle(), true);
        }
        const Settings updated
            = settings.copyWith({ .notificationsAndSoundsSettings = NotificationsAndSoundsSettings(sounds) });
        // Both devices go into a single write, made before the state is emitted, so a failed write
        // leaves the old lists and selection in the state.
        co_await m_c.settings->setSettings(updated);
        if (out.isDone())
            co_return;
        // state() is read afresh instead of using `current`, because other fields may have changed
        // during the write and would otherwise be put back. Unlike the first reading, this one
        // also raises isAudioDevicesListChanged.
        out(state().copyWith({ .mediaDeviceAccessError = false,
            .listAudioOutputDevices = r.outputs,
            .listAudioInputDevices = r.inputs,
            .selectedAudioInput = input,
            .selectedAudioOutput = output,
            .isAudioDevicesListChanged = true }));
    } catch (...) {
        logFailure(QStringLiteral("_coreChangeAudioDeviceEvent"), std::current_exception());
        if (!out.isDone())
            add(CoreSelectAudioDeviceErrorEvent {});
    }
}

// Shared end of the first reading and of a change when a side is empty or the server is
// unavailable. The lists are stored even so, because the next change is measured against them:
// inputs going from {} to {mic} count as growth, and mic is selected. The settings are not
// touched.
void CoreBloc::applyNoUsableDevice(const QList<AudioDevice> &inputs, const QList<AudioDevice> &outputs,
    const std::optional<AudioDevice> &defaultInput, const std::optional<AudioDevice> &defaultOutput, Out &out)
{
    add(UserSetAppStatusCoreEvent { AppStatus::dndStatus() });
    out(state().copyWith({ .mediaDeviceAccessError = true,
        .listAudioOutputDevices = outputs,
        .listAudioInputDevices = inputs,
        .selectedAudioInput = defaultInput,
        .selectedAudioOutput = defaultOutput }));
}

// The order is switch, store, emit: if either of the first two steps throws, the state still names
// the previous microphone and the error event is queued.
QCoro::Task<> CoreBloc::onUpdateAudioInput(CoreUpdateAudioInputEvent event, Out out)
{
    try {
        if (!m_c.audioDevices)
            throw std::runtime_error("no audio-device repository");
        co_await m_c.audioDevices->setInputDevice(event.device);
        if (out.isDone())
            co_return;
        // The nullopt leaves the stored speaker as it is.
        co_await storeSoundDevice(event.device, std::nullopt);
        if (out.isDone())
            co_return;
        out(state().copyWith({ .selectedAudioInput = event.device }));
    } catch (...) {
        logFailure(QStringLiteral("_coreUpdateAudioInputEvent"), std::current_exception());
        if (!out.isDone())
            add(CoreSelectAudioDeviceErrorEvent {});
    }
}

// Works as onUpdateAudioInput() does, for the speaker, and leaves the stored microphone alone.
QCoro::Task<> CoreBloc::onUpdateAudioOutput(CoreUpdateAudioOutputEvent event, Out out)
{
    try {
        if (!m_c.audioDevices)
            throw std::runtime_error("no audio-device repository");
        co_await m_c.audioDevices->setOutputDevice(event.device);
        if (out.isDone())
            co_return;
        co_await storeSoundDevice(std::nullopt, event.device);
        if (out.isDone())
            co_return;
        out(state().copyWith({ .selectedAudioOutput = event.device }));
    } catch (...) {
        logFailure(QStringLiteral("_coreUpdateAudioOutputEvent"), std::current_exception());
        if (!out.isDone())
            add(CoreSelectAudioDeviceErrorEvent {});
    }
}

// Changes only the devices that are given and carries the other settings over. The parameters are
// taken by value because a coroutine may outlive the caller's arguments once it suspends.
QCoro::Task<> CoreBloc::storeSoundDevice(std::optional<AudioDevice> input, std::optional<AudioDevice> output)
{
    // The settings are read here and not passed in, and nothing suspends between this read and the
    // call that writes them, so the copy is fresh when it is handed over.
    const Settings settings = m_c.settings->getSettings();
    auto sounds = settings.notificationsAndSoundsSettings().fields();
    if (input)
        sounds.audioInput = input;
    if (output)
        sounds.audioOutput = output;
    const Settings updated
        = settings.copyWith({ .notificationsAndSoundsSettings = NotificationsAndSoundsSettings(sounds) });
    co_await m_c.settings->setSettings(updated);
}

void CoreBloc::onSelectAudioDeviceError(CoreSelectAudioDeviceErrorEvent, Out)
{
    Q_EMIT selectAudioDeviceError();
}

void CoreBloc::onSetSpeakerAudioDevice(CoreSetSpeakerAudioDeviceEvent event, Out)
{
    log.d(this, QStringLiteral("_coreSetSpeakerAudioDeviceEvent: %1").arg(event.speakerOn));
}

// Updates the access flag alone; lists and selection stay. A failure here is logged without an
// error event, and the flag keeps its former value.
QCoro::Task<> CoreBloc::onCheckAudioDevicesAreAvailable(CoreCheckAudioDevicesAreAvailable, Out out)
{
    try {
        if (!m_c.audioDevices)
            throw std::runtime_error("no audio-device repository");
        const bool available = co_await m_c.audioDevices->checkAudioDevicesAreAvailable();
        if (out.isDone())
            co_return;
        out(state().copyWith({ .mediaDeviceAccessError = !available }));
    } catch (...) {
        logFailure(QStringLiteral("_coreCheckAudioDevicesAreAvailable"), std::current_exception());
    }
}

} // namespace qv
