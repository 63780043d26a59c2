// The microphone and speaker the main page's controller keeps in use, against a private
// sound server with null devices: the first read, a stored choice, a headset plugged in and
// out, a choice in the settings, and no device at all. What the agent is told arrives on a
// private notification server.

#include "app/notifications/freedesktop_notifications_manager.h"
#include "bloc/core/core_audio.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "data_providers/system_data_providers/audio_devices_data_provider.h"
#include "repositories/audio_device_repository.h"
#include "repositories/settings_repository.h"
#include "support/core_harness.h"
#include "support/core_unit_rig.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/demo_sign_in.h"
#include "support/desktop_peers.h"
#include "support/local_service_fixture.h"
#include "support/pulse_server.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroSignal>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

/// Opened once by the test. (Awaited as a signal of its own: QTimer::timeout carries Qt's
/// private-signal argument, which Qt passes as a null pointer and QCoro binds to a reference.)
class Gate : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void opened();
};

/// A device service whose first answer (the microphones) waits until the test lets it go,
/// and which counts the questions that follow it.
class HeldDevices : public AudioDevicesDataProvider
{
public:
    // Emitting through a zero-length timer resumes the waiting coroutine from the event loop, not
    // inside the caller's stack. With the gate as context object, nothing fires if the gate is
    // destroyed first.
    void release() { QTimer::singleShot(0, &m_gate, &Gate::opened); }
    // Raised by the output list, both defaults and the availability check, but not by the
    // microphone list. Zero therefore means that a reading went no further than its first answer.
    int asked = 0;

    // The signal is not remembered: an opening emitted before this line is awaited is lost and the
    // coroutine stays suspended, so callers let the reading start before they call release().
    QCoro::Task<std::optional<QList<AudioDevice>>> getInputDevices() override
    {
        co_await qCoro(&m_gate, &Gate::opened);
        co_return QList<AudioDevice> {};
    }
    QCoro::Task<std::optional<QList<AudioDevice>>> getOutputDevices() override
    {
        ++asked;
        co_return QList<AudioDevice> {};
    }
    QCoro::Task<std::optional<AudioDevice>> getDefaultOutputDevice() override
    {
        ++asked;
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<AudioDevice>> getDefaultInputDevice() override
    {
        ++asked;
        co_return std::nullopt;
    }
    QCoro::Task<bool> checkAudioDevicesAreAvailable() override
    {
        ++asked;
        co_return false;
    }
    QCoro::Task<> setOutputDevice(AudioDevice) override { co_return; }
    QCoro::Task<> setInputDevice(AudioDevice) override { co_return; }
    QCoro::Task<std::optional<AudioDevice>> getConnectedOutputDevice() override { co_return std::nullopt; }
    QCoro::Task<std::optional<AudioDevice>> getConnectedInputDevice() override { co_return std::nullopt; }
    void addListener(std::shared_ptr<AudioDevicesChangeListener>) override { }
    void removeListener(const std::shared_ptr<AudioDevicesChangeListener> &) override { }

private:
    Gate m_gate;
};

// The marker makes a missing device readable in a failed QCOMPARE and keeps it apart from a device
// whose id is empty.
QString idOf(const std::optional<AudioDevice> &device)
{
    return device ? device->id() : QStringLiteral("<none>");
}

// A list that was never read and a list that is empty both come out as no ids; a test that must
// tell them apart has to look at the optional itself.
QStringList idsOf(const std::optional<QList<AudioDevice>> &list)
{
    QStringList ids;
    for (const AudioDevice &d : list.value_or(QList<AudioDevice>()))
        ids << d.id();
    return ids;
}

} // namespace

class TstCoreAudio : public QObject
{
    Q_OBJECT

private:
    // One sound server serves every test, so modules and default devices outlive a test unless
    // cleanup() puts them back.
    PulseServer m_pulse;
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    DBusSession m_bus;
    TestNotificationServer m_notifications;
    // Filled by startCore() and emptied by cleanup(). It stays null in the tests that drive
    // CoreAudio directly, so those must not use core() or label().
    std::unique_ptr<CoreHarness> m_core;
    // Module indexes as pactl printed them, for the modules the running test still has loaded;
    // unloadAll() works through this list.
    QStringList m_modules;

    CoreHarness &core() const { return *m_core; }

    // Joins the two texts of a notification so that one comparison covers both: the summary "Your
    // microphone changed to: " and the body "Mic" give "Your microphone changed to: | Mic".
    QStringList notifications() const
    {
        QStringList list;
        for (const auto &n : m_notifications.received)
            list << n.summary + QStringLiteral("| ") + n.body;
        return list;
    }

    // Searches the lists in the controller's published state, so the device must still be listed
    // there when this is called; an unknown id gives an empty string.
    QString label(const QString &id) const
    {
        // The braced list holds copies of both optionals, which live until the loop ends, so the
        // references taken inside stay valid.
        for (const auto &list :
            { core().state().listAudioInputDevices, core().state().listAudioOutputDevices })
            for (const AudioDevice &d : list.value_or(QList<AudioDevice>()))
                if (d.id() == id)
                    return d.label();
        return {};
    }

    // Reads the repository and not the controller's state, so a test can tell a choice that was
    // stored from one that was merely selected.
    NotificationsAndSoundsSettings storedSounds() const
    {
        return m_env.context->repository<SettingsRepository>()
            ->getSettings()
            .notificationsAndSoundsSettings();
    }

    // Replaces both devices at once, and nullopt clears one. The remaining sound settings survive
    // because the new fields start from the current ones. Call it before startCore() when the
    // first read should find the choice.
    void storeChoice(std::optional<AudioDevice> input, std::optional<AudioDevice> output)
    {
        auto *settings = m_env.context->repository<SettingsRepository>();
        const Settings current = settings->getSettings();
        auto f = current.notificationsAndSoundsSettings().fields();
        f.audioInput = input;
        f.audioOutput = output;
        runTask(settings->setSettings(
            current.copyWith({ .notificationsAndSoundsSettings = NotificationsAndSoundsSettings(f) })));
    }

    /// The device as the sound server lists it now (devices compare by id, label and kind).
    AudioDevice listed(const QString &id, bool input) const
    {
        auto *devices = m_env.context->repository<AudioDeviceRepository>();
        const auto list = runTask(input ? devices->getInputDevices() : devices->getOutputDevices());
        for (const AudioDevice &d : list.value_or(QList<AudioDevice>()))
            if (d.id() == id)
                return d;
        // With no list, or no such id in it, the id also serves as the label. Cleanup relies on
        // this after the last test, when the sound server no longer answers.
        return AudioDevice(id, id, input ? AudioDeviceType::input : AudioDeviceType::output);
    }

    bool load(const QString &module, const QString &argument)
    {
        // pactl prints the index of the module it loaded; empty output counts as a failure, and
        // then nothing is recorded for unloading.
        const QString index = m_pulse.pactl({ QStringLiteral("load-module"), module, argument }).trimmed();
        if (index.isEmpty())
            return false;
        m_modules << index;
        return true;
    }

    void unloadAll()
    {
        // as_const keeps the range loop from detaching the shared list while it is only being
        // read.
        for (const QString &index : std::as_const(m_modules))
            m_pulse.pactl({ QStringLiteral("unload-module"), index });
        m_modules.clear();
        // The defaults are set after the unloading because a test may have made one of its own
        // devices the default, and the next test expects these two.
        m_pulse.pactl({ QStringLiteral("set-default-sink"), QStringLiteral("qv_speaker") });
        m_pulse.pactl({ QStringLiteral("set-default-source"), QStringLiteral("qv_mic") });
    }

    // Returns once the first read has published a microphone list, which may be an empty one.
    // Devices and stored choices for that read must be in place beforehand. A failed check leaves
    // this helper and not the calling test, which then runs on.
    void startCore()
    {
        m_core = std::make_unique<CoreHarness>(*m_env.context);
        core().start();
        QVERIFY(
            CoreHarness::settleUntil([this] { return core().state().listAudioInputDevices.has_value(); }));
    }

    /// Lets the change notices of the sound server arrive, then ends the controller's wait.
    void passDeviceChange()
    {
        // Other timers may already be pending, so only a rise above this count shows that the
        // controller has begun its wait. Call this helper straight after the device change, before
        // the event loop has handled the notices, or the new timer is already in the count.
        const int before = core().timers.pendingTimers();
        QVERIFY(CoreHarness::settleUntil([&] { return core().timers.pendingTimers() > before; }));
        // One module brings several notices; the late ones wait for a second step.
        CoreHarness::settle(300);
        // The harness's timers are moved on by exactly the controller's delay, whereas settle()
        // gives the sound server and the event loop real time to work.
        core().timers.advance(CoreBloc::audioDeviceDelay);
        CoreHarness::settle(300);
        core().timers.advance(CoreBloc::audioDeviceDelay);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
        // The temporary home is set before init() builds the first context, so the settings the
        // tests store do not land in the home of whoever runs them.
        QVERIFY(m_env.useTemporaryHome());
        QString error;
        QVERIFY2(openDesktopPeers(m_bus, m_notifications, m_service, &error), qPrintable(error));
    }

    void cleanupTestCase()
    {
        closeDesktopPeers(m_service);
        // After a full run the last test has already stopped the server; this call matters when
        // only earlier tests were selected.
        m_pulse.stop();
    }

    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        // Cleared last, so that anything announced while the context was rebuilt and the agent
        // signed in does not count in the test.
        m_notifications.received.clear();
    }

    void cleanup()
    {
        // The harness goes first because it works on the context, which is cleared last; the
        // device repository fetched from that context is still needed in between.
        m_core.reset();
        // The calls' device choice lives as long as the program: put it back on the devices
        // that stay, as a new start would find it.
        auto *devices = m_env.context->repository<AudioDeviceRepository>();
        runTask(devices->setInputDevice(listed("qv_mic", true)));
        runTask(devices->setOutputDevice(listed("qv_speaker", false)));
        unloadAll();
        m_env.clear();
    }

    void theFirstReadUsesTheSystemDefaults()
    {
        startCore();
        const CoreState &s = core().state();
        QVERIFY(!s.mediaDeviceAccessError);
        QVERIFY(idsOf(s.listAudioInputDevices).contains("qv_mic"));
        QVERIFY(idsOf(s.listAudioOutputDevices).contains("qv_speaker"));
        QCOMPARE(idOf(s.selectedAudioInput), QString("qv_mic"));
        QCOMPARE(idOf(s.selectedAudioOutput), QString("qv_speaker"));
        QVERIFY(!s.isAudioDevicesListChanged);
        // An absent notification can only be checked after giving one time to arrive, since it
        // would come over the bus and not within the call.
        CoreHarness::settle(100);
        QCOMPARE(notifications(), QStringList());
        QCOMPARE(core().audioDeviceErrors, 0);
    }

    void aStoredChoiceThatIsListedIsUsed()
    {
        // The devices are loaded before listed() is asked for them, so the stored choice carries
        // the server's own labels and equals the devices that the first read will find.
        QVERIFY(load("module-null-source", "source_name=qv_desk_mic"));
        QVERIFY(load("module-null-sink", "sink_name=qv_desk_speaker"));
        storeChoice(listed("qv_desk_mic", true), listed("qv_desk_speaker", false));
        startCore();
        QCOMPARE(idOf(core().state().selectedAudioInput), QString("qv_desk_mic"));
        QCOMPARE(idOf(core().state().selectedAudioOutput), QString("qv_desk_speaker"));
        // The speaker chosen becomes the system's output.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_pulse.pactl({ "get-default-sink" }).trimmed(), QString("qv_desk_speaker"), 3000);
    }

    void aMissingStoredMicrophoneFallsBackToTheDefault()
    {
        // Only the microphone is stored as a device that does not exist. The speaker has no stored
        // choice, so falling back to its default is not announced and one notification is
        // expected, not two.
        storeChoice(AudioDevice("qv_gone_mic", "Gone mic", AudioDeviceType::input), std::nullopt);
        startCore();
        QCOMPARE(idOf(core().state().selectedAudioInput), QString("qv_mic"));
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications.received.size(), 1, 3000);
        QCOMPARE(notifications(), QStringList { "Your microphone changed to: | " + label("qv_mic") });
        // The stored choice stays until the next change or choice.
        QCOMPARE(idOf(storedSounds().audioInput()), QString("qv_gone_mic"));
    }

    void aHeadsetIsTakenWhenPlugged()
    {
        startCore();
        QVERIFY(load("module-null-source", "source_name=qv_headset_mic"));
        QVERIFY(load("module-null-sink", "sink_name=qv_headset"));
        passDeviceChange();
        // The changed flag is the sign that the new lists have been taken over; the selection is
        // not read before it.
        QVERIFY(CoreHarness::settleUntil([this] { return core().state().isAudioDevicesListChanged; }));
        QCOMPARE(idOf(core().state().selectedAudioInput), QString("qv_headset_mic"));
        QCOMPARE(idOf(core().state().selectedAudioOutput), QString("qv_headset"));
        QCOMPARE(idOf(storedSounds().audioInput()), QString("qv_headset_mic"));
        QCOMPARE(idOf(storedSounds().audioOutput()), QString("qv_headset"));
        // Waiting for the count first lets both messages cross the bus; the comparison after it
        // also fixes their order, microphone before speaker.
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications.received.size(), 2, 3000);
        QCOMPARE(notifications(),
            (QStringList { "Your microphone changed to: | " + label("qv_headset_mic"),
                "Your audio output device changed to: | " + label("qv_headset") }));

        // Once the main page has closed, device changes reach nobody.
        core().close();
        QVERIFY(load("module-null-sink", "sink_name=qv_late"));
        // Runs the event loop long enough for the notice of the late device to arrive while the
        // closed controller still exists.
        CoreHarness::settle(300);
    }

    void theDefaultsReturnWhenTheHeadsetIsUnplugged()
    {
        startCore();
        QVERIFY(load("module-null-source", "source_name=qv_headset_mic"));
        QVERIFY(load("module-null-sink", "sink_name=qv_headset"));
        passDeviceChange();
        QVERIFY(CoreHarness::settleUntil([this] { return core().state().isAudioDevicesListChanged; }));
        // Drops the two messages about plugging in, so the two counted at the end belong to the
        // unplugging.
        m_notifications.received.clear();
        unloadAll();
        passDeviceChange();
        // The changed flag is already true from plugging in and would end the wait at once, so the
        // test waits for the headset to leave the list.
        QVERIFY(CoreHarness::settleUntil(
            [this] { return !idsOf(core().state().listAudioOutputDevices).contains("qv_headset"); }));
        QCOMPARE(idOf(core().state().selectedAudioInput), QString("qv_mic"));
        QCOMPARE(idOf(core().state().selectedAudioOutput), QString("qv_speaker"));
        QVERIFY(CoreHarness::settleUntil([this] { return idOf(storedSounds().audioInput()) == "qv_mic"; }));
        QCOMPARE(idOf(storedSounds().audioOutput()), QString("qv_speaker"));
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications.received.size(), 2, 3000);
        QCOMPARE(core().audioDeviceErrors, 0);
    }

    void aSwapWithinTheWaitChangesNothing()
    {
        // Loaded before the controller starts, so the old headset belongs to the first read and
        // does not count as a change.
        QVERIFY(load("module-null-sink", "sink_name=qv_old_headset"));
        startCore();
        const CoreState before = core().state();
        // Taking the index out of the list keeps cleanup() from unloading the same module a second
        // time.
        m_pulse.pactl({ QStringLiteral("unload-module"), m_modules.takeLast() });
        QVERIFY(load("module-null-sink", "sink_name=qv_new_headset"));
        // Both notices fall within one wait, so the controller compares its list with one that
        // lost qv_old_headset and gained qv_new_headset: as many speakers as before, and the
        // selected one still among them.
        passDeviceChange();
        CoreHarness::settle(300);
        QCOMPARE(core().state().selectedAudioOutput, before.selectedAudioOutput);
        QVERIFY(!core().state().isAudioDevicesListChanged);
        QCOMPARE(notifications(), QStringList());
    }

    void aChoiceInTheSettingsIsSelectedAndStored()
    {
        QVERIFY(load("module-null-sink", "sink_name=qv_desk_speaker"));
        startCore();
        // The label differs from the one the server gives, so the selection is checked by id and
        // not by comparing whole devices.
        core().bloc()->selectAudioOutput(
            AudioDevice("qv_desk_speaker", "Desk speaker", AudioDeviceType::output));
        QVERIFY(CoreHarness::settleUntil(
            [this] { return idOf(core().state().selectedAudioOutput) == QLatin1String("qv_desk_speaker"); }));
        QCOMPARE(idOf(storedSounds().audioOutput()), QString("qv_desk_speaker"));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_pulse.pactl({ "get-default-sink" }).trimmed(), QString("qv_desk_speaker"), 3000);
        // This microphone is already selected, so the state would show it even if nothing had run.
        // No microphone has been stored yet, which makes the stored value the proof that the
        // choice was handled.
        core().bloc()->selectAudioInput(listed("qv_mic", true));
        QVERIFY(CoreHarness::settleUntil([this] { return storedSounds().audioInput().has_value(); }));
        QCOMPARE(idOf(core().state().selectedAudioInput), QString("qv_mic"));
        CoreHarness::settle(100);
        // A choice the agent made is not announced, unlike a change caused by plugging or
        // unplugging.
        QCOMPARE(notifications(), QStringList());
    }

    void aFailureIsShownToTheAgent()
    {
        startCore();
        core().bloc()->add(CoreSelectAudioDeviceErrorEvent {});
        QVERIFY(CoreHarness::settleUntil([this] { return core().audioDeviceErrors == 1; }));
    }

    // The audio unit alone on the sound server: the first read, a headset plugged in while it
    // listens (the change waits first), and nothing heard once it has stopped listening.
    void theUnitAloneFollowsTheDevices()
    {
        auto *devices = m_env.context->repository<AudioDeviceRepository>();
        CoreUnitRig<CoreAudio::Request> rig;
        CoreAudio unit(devices, m_env.context->repository<SettingsRepository>(), rig.host());
        // The rig takes the controller's place: it keeps the published state and records raised
        // events, waits, notifications and failures, while the test calls the unit's steps itself.
        runTask(unit.init({}, rig.out()));
        QVERIFY(!rig.state().mediaDeviceAccessError);
        QCOMPARE(idOf(rig.state().selectedAudioInput), QString("qv_mic"));
        QCOMPARE(idOf(rig.state().selectedAudioOutput), QString("qv_speaker"));
        QVERIFY(rig.raised.isEmpty());

        unit.listen();
        QVERIFY(load("module-null-source", "source_name=qv_headset_mic"));
        QVERIFY(load("module-null-sink", "sink_name=qv_headset"));
        // The unit only raises the event when it hears a change; no controller is there to act on
        // it, so the test calls change() afterwards.
        QVERIFY(CoreHarness::settleUntil([&rig] { return rig.count<CoreChangeAudioDeviceEvent>() > 0; }));
        CoreHarness::settle(300);
        runTask(unit.change({}, rig.out()));
        // However many notices the two modules brought, one call of change() waits exactly once,
        // for changeDelay.
        QCOMPARE(rig.waits, QList<std::chrono::milliseconds> { CoreAudio::changeDelay });
        QVERIFY(rig.state().isAudioDevicesListChanged);
        QCOMPARE(idOf(rig.state().selectedAudioInput), QString("qv_headset_mic"));
        QCOMPARE(idOf(rig.state().selectedAudioOutput), QString("qv_headset"));
        QCOMPARE(idOf(storedSounds().audioOutput()), QString("qv_headset"));
        QCOMPARE(rig.notifications.size(), 2);

        unit.unlisten();
        CoreHarness::settle(300);
        // Counted only after settling, so notices already under way when listening stopped are not
        // mistaken for reactions to the late device.
        const qsizetype heard = rig.raised.size();
        QVERIFY(load("module-null-sink", "sink_name=qv_late"));
        CoreHarness::settle(300);
        QCOMPARE(rig.raised.size(), heard);
        QVERIFY(rig.failures.isEmpty());
    }

    // A reading still waiting for its first answer when the controller closes (a sign-out)
    // asks nothing more: the repositories it was given may be gone by then.
    void aReadingStopsOnceTheControllerCloses()
    {
        auto held = std::make_unique<HeldDevices>();
        // The repository takes ownership in the next line; this plain pointer keeps the service
        // reachable and is valid as long as the repository lives.
        HeldDevices *service = held.get();
        AudioDeviceRepository devices(std::move(held));
        CoreUnitRig<CoreAudio::Request> rig;
        CoreAudio unit(&devices, m_env.context->repository<SettingsRepository>(), rig.host());
        auto control = std::make_shared<detail::EmitterControl>();
        bool ended = false;
        // The lambda captures nothing on purpose: captures would vanish with the temporary lambda
        // while its coroutine is still suspended. Parameters live in the coroutine's frame, and
        // those passed by reference name locals that outlast the wait below.
        auto reading = [](CoreAudio &unit, Emitter<CoreState> out, bool &ended) -> QCoro::Task<> {
            co_await unit.init({}, std::move(out));
            ended = true;
        }(unit, Emitter<CoreState>(QPointer<Bloc<CoreState>>(&rig.holder), control), ended);
        // Gives the reading time to reach the gate, so that the later opening finds it waiting.
        CoreHarness::settle(50);
        QVERIFY(!ended);
        // Marked as done before the release, so the resumed reading already finds its emitter
        // closed when it looks.
        control->done = true;
        service->release();
        QVERIFY(CoreHarness::settleUntil([&ended] { return ended; }));
        QCOMPARE(service->asked, 0);
        QVERIFY(!rig.state().listAudioInputDevices);
    }

    // The audio unit alone without the device service: every read and choice fails, is
    // logged and asks for the error notice; nothing is published.
    void theUnitAloneWithoutTheDeviceServiceSaysSo()
    {
        CoreUnitRig<CoreAudio::Request> rig;
        CoreAudio unit(nullptr, m_env.context->repository<SettingsRepository>(), rig.host());
        QSignalSpy errors(&unit, &CoreAudio::selectAudioDeviceError);
        unit.listen();
        unit.unlisten();
        const AudioDevice mic("qv_mic", "Mic", AudioDeviceType::input);
        const AudioDevice speaker("qv_speaker", "Speaker", AudioDeviceType::output);
        runTask(unit.init({}, rig.out()));
        runTask(unit.change({}, rig.out()));
        runTask(unit.selectInput({ mic }, rig.out()));
        runTask(unit.selectOutput({ speaker }, rig.out()));
        // One event each from init, change, selectInput and selectOutput. checkAvailable below
        // adds a fifth failure but raises no event, hence 5 failures against 4 events.
        QCOMPARE(rig.count<CoreSelectAudioDeviceErrorEvent>(), 4);
        runTask(unit.checkAvailable({}, rig.out()));
        QCOMPARE(rig.failures.size(), 5);
        QCOMPARE(rig.raised.size(), 4);
        QCOMPARE(rig.state(), CoreState {});
        // Handling the error event is what emits the signal. The spy has watched since the start,
        // so a total of one shows that the four failures did not emit it themselves.
        unit.selectFailed({}, rig.out());
        QCOMPARE(errors.size(), 1);
    }

    // Last: the sound server is gone for good.
    void withoutAnyDeviceTheAgentIsPutIntoDoNotDisturb()
    {
        m_pulse.stop();
        // Its wait needs a microphone list with a value, so with no server the controller must
        // publish an empty list and not leave it unset.
        startCore();
        QVERIFY(CoreHarness::settleUntil([this] { return core().state().mediaDeviceAccessError; }));
        QVERIFY(
            CoreHarness::settleUntil([this] { return core().state().appStatus == AppStatus::dndStatus(); }));
        QCOMPARE(idsOf(core().state().listAudioInputDevices), QStringList());
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TstCoreAudio)
#include "tst_core_audio.moc"
