#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/system_data_providers/pulse_audio_devices_data_provider.h"
#include "data_providers/system_data_providers/pulse_device_watch.h"
#include "media/media_device_selection.h"
#include "repositories/audio_device_repository.h"
#include "repositories/repository_assembly.h"
#include "support/media_loopback.h"
#include "support/process_resources.h"
#include "support/pulse_server.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

#include <gst/gst.h>

namespace qv {

class TestMediaAudioDevices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void listsDevicesOfBothKinds();
    void defaultDevicesComeFromTheSoundServer();
    void aSilentSoundServerDoesNotHoldTheUserInterface();
    void settingTheOutputChangesTheSystemDefault();
    void settingTheInputChoosesTheCallDevice();
    void microphoneTest_data();
    void microphoneTest();
    void microphoneTestsLeaveNothingBehind();
    void deviceChangesReachEveryListener();
    void devicesComeAndGo_data();
    void devicesComeAndGo();
    void aNewDefaultDeviceIsTold();
    void noConnectedHeadset();
    void makingTheProviderDoesNotWaitForTheServer();
    void noGStreamerForTheDevices();
    void aMissingSoundServerIsLookedForOnceARound();

private:
    test::PulseServer m_pulse;
    QTemporaryDir m_storageDir;
    std::unique_ptr<RepositoryProviders> m_providers;
    AudioDeviceRepository *m_repository = nullptr;
};

void TestMediaAudioDevices::initTestCase()
{
    QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
    // The repository as the program assembles it.
    auto storage = std::make_shared<PreferencesLocalStorage>(m_storageDir.path());
    test::awaitTask(storage->init());
    m_providers = getRepositoryProviders(storage);
    m_repository = m_providers->lookup<AudioDeviceRepository>();
    QVERIFY(m_repository);
}

void TestMediaAudioDevices::cleanupTestCase()
{
    m_repository = nullptr;
    m_providers.reset();
    m_pulse.stop();
}

void TestMediaAudioDevices::listsDevicesOfBothKinds()
{
    const auto outputs = test::awaitTask(m_repository->getOutputDevices());
    const auto inputs = test::awaitTask(m_repository->getInputDevices());
    QVERIFY(outputs && inputs);
    auto find = [](const QList<AudioDevice> &list, const QString &id) {
        return std::find_if(list.begin(), list.end(), [&](const AudioDevice &d) { return d.id() == id; });
    };
    const auto speaker = find(*outputs, "qv_speaker");
    QVERIFY(speaker != outputs->end());
    QCOMPARE(speaker->type(), AudioDeviceType::output);
    QVERIFY(!speaker->label().isEmpty());
    const auto mic = find(*inputs, "qv_mic");
    QVERIFY(mic != inputs->end());
    QCOMPARE(mic->type(), AudioDeviceType::input);
    // A sink's monitor is no microphone.
    QVERIFY(find(*inputs, "qv_speaker.monitor") == inputs->end());
    QVERIFY(find(*outputs, "qv_mic") == outputs->end());
}

void TestMediaAudioDevices::defaultDevicesComeFromTheSoundServer()
{
    const auto output = test::awaitTask(m_repository->getDefaultOutputDevice());
    const auto input = test::awaitTask(m_repository->getDefaultInputDevice());
    QVERIFY(output && input);
    QCOMPARE(output->id(), QString("qv_speaker"));
    QCOMPARE(output->type(), AudioDeviceType::output);
    QCOMPARE(input->id(), QString("qv_mic"));
    QCOMPARE(input->type(), AudioDeviceType::input);
}

void TestMediaAudioDevices::aSilentSoundServerDoesNotHoldTheUserInterface()
{
    // A frozen server takes the connection and never answers: each request waits its two
    // seconds out, and the user-interface thread goes on meanwhile.
    QThread *uiThread = QThread::currentThread();
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start(20);
    m_pulse.freeze();
    QElapsedTimer clock;
    clock.start();
    QThread *resumedOn = nullptr;
    auto defaults = [&]() -> QCoro::Task<std::optional<AudioDevice>> {
        auto device = co_await m_repository->getDefaultOutputDevice();
        resumedOn = QThread::currentThread();
        co_return device;
    };
    const std::optional<AudioDevice> frozen = test::awaitTask(defaults());
    const int ticksWhileWaiting = ticks;
    const qint64 waitedMs = clock.elapsed();
    const bool setWhileFrozen = [&] {
        ticks = 0;
        test::awaitTask(
            m_repository->setOutputDevice(AudioDevice("qv_speaker", "Speaker", AudioDeviceType::output)));
        return ticks > 25;
    }();
    m_pulse.thaw();
    ticker.stop();
    QVERIFY(!frozen);
    QVERIFY2(waitedMs >= 1900, "the request gave up before its time");
    QCOMPARE(resumedOn, uiThread);
    // 20 ms ticks over two seconds: a blocked thread would see none.
    QVERIFY2(ticksWhileWaiting > 25, qPrintable(QStringLiteral("%1 ticks").arg(ticksWhileWaiting)));
    QVERIFY(setWhileFrozen);

    // The server answers again: so do the requests.
    const auto output = test::awaitTask(m_repository->getDefaultOutputDevice());
    QVERIFY(output);
    QCOMPARE(output->id(), QString("qv_speaker"));
}

void TestMediaAudioDevices::makingTheProviderDoesNotWaitForTheServer()
{
    // The provider is made as the main page makes it, while the sound server is frozen: the
    // watch's connection waits on its own thread, and the user-interface thread goes on.
    // A second thread thaws the server after a while, so that a provider that did block
    // comes back and fails this test instead of hanging it.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start(20);
    m_pulse.freeze();
    std::thread thawer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        m_pulse.thaw();
    });
    std::unique_ptr<AudioDevicesDataProvider> provider = AudioDevicesDataProvider::create(appMediaDevices);
    QTest::qWait(1000);
    const int ticksWhileFrozen = ticks;
    thawer.join();
    ticker.stop();
    QVERIFY2(ticksWhileFrozen > 25, qPrintable(QStringLiteral("%1 ticks").arg(ticksWhileFrozen)));

    // Once the server answers, the lists and the change notices work as before.
    const auto outputs = test::awaitTask(provider->getOutputDevices());
    QVERIFY(outputs);
    QVERIFY(std::any_of(outputs->begin(), outputs->end(),
        [](const AudioDevice &device) { return device.id() == QLatin1String("qv_speaker"); }));
    QStringList notices;
    auto listener = std::make_shared<AudioDevicesChangeListener>(
        AudioDevicesChangeListener { [&](const QString &notice) { notices << notice; } });
    provider->addListener(listener);
    QVERIFY(!m_pulse.pactl({ "load-module", "module-null-sink", "sink_name=qv_late" }).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!notices.isEmpty(), 5000);
    QVERIFY(notices.first().startsWith("devicechange"));
    // Gone while nothing waits: the watch goes with it.
    provider.reset();
}

void TestMediaAudioDevices::settingTheOutputChangesTheSystemDefault()
{
    QVERIFY(!m_pulse.pactl({ "load-module", "module-null-sink", "sink_name=qv_headset" }).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(test::awaitTask(m_repository->getOutputDevices())->size() >= 2, 5000);
    test::awaitTask(
        m_repository->setOutputDevice(AudioDevice("qv_headset", "Headset", AudioDeviceType::output)));
    QCOMPARE(m_pulse.pactl({ "get-default-sink" }).trimmed(), QString("qv_headset"));
    QCOMPARE(appMediaDevices.outputDeviceId(), QString("qv_headset"));
    QCOMPARE(test::awaitTask(m_repository->getDefaultOutputDevice())->id(), QString("qv_headset"));

    // A device the sound server does not know: the engine's choice is kept, the failure logged.
    test::awaitTask(
        m_repository->setOutputDevice(AudioDevice("no_such_sink", "Gone", AudioDeviceType::output)));
    QCOMPARE(appMediaDevices.outputDeviceId(), QString("no_such_sink"));
    QCOMPARE(m_pulse.pactl({ "get-default-sink" }).trimmed(), QString("qv_headset"));
    test::awaitTask(
        m_repository->setOutputDevice(AudioDevice("qv_speaker", "Speaker", AudioDeviceType::output)));
    QCOMPARE(m_pulse.pactl({ "get-default-sink" }).trimmed(), QString("qv_speaker"));
}

void TestMediaAudioDevices::settingTheInputChoosesTheCallDevice()
{
    test::awaitTask(m_repository->setInputDevice(AudioDevice("qv_mic", "Mic", AudioDeviceType::input)));
    QCOMPARE(appMediaDevices.inputDeviceId(), QString("qv_mic"));
    appMediaDevices.selectAudioInput({});
}

void TestMediaAudioDevices::microphoneTest_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("available");
    QTest::newRow("system default") << "" << true;
    QTest::newRow("chosen microphone") << "qv_mic" << true;
    // An unplugged headset: its microphone is gone, so the system's default is tried instead.
    QTest::newRow("missing microphone, the default tried") << "no_such_source" << true;
}

void TestMediaAudioDevices::microphoneTest()
{
    QFETCH(QString, input);
    QFETCH(bool, available);
    appMediaDevices.selectAudioInput(input);
    QCOMPARE(test::awaitTask(m_repository->checkAudioDevicesAreAvailable()), available);
    appMediaDevices.selectAudioInput({});
    // The capture is closed again: no recording stream is left on the server.
    QTRY_VERIFY_WITH_TIMEOUT(m_pulse.pactl({ "list", "short", "source-outputs" }).trimmed().isEmpty(), 3000);
}

void TestMediaAudioDevices::microphoneTestsLeaveNothingBehind()
{
    appMediaDevices.selectAudioInput("qv_mic");
    QVERIFY(test::awaitTask(m_repository->checkAudioDevicesAreAvailable()));
    QTest::qWait(200);
    const test::ProcessResources before = test::ProcessResources::now();
    for (int i = 0; i < 10; ++i)
        QVERIFY(test::awaitTask(m_repository->checkAudioDevicesAreAvailable()));
    appMediaDevices.selectAudioInput({});
    QTest::qWait(200);
    const test::ProcessResources after = test::ProcessResources::now();
    // each capture pipeline goes with its thread and its connection to the sound server
    QVERIFY2(after.threads <= before.threads + 1,
        qPrintable(QStringLiteral("threads %1 -> %2").arg(before.threads).arg(after.threads)));
    QVERIFY2(after.fileDescriptors <= before.fileDescriptors + 2,
        qPrintable(QStringLiteral("fds %1 -> %2").arg(before.fileDescriptors).arg(after.fileDescriptors)));
}

void TestMediaAudioDevices::deviceChangesReachEveryListener()
{
    QStringList calls;
    auto failing
        = std::make_shared<AudioDevicesChangeListener>(AudioDevicesChangeListener { [&](const QString &) {
              calls << "failing";
              throw std::runtime_error("listener broke");
          } });
    auto second = std::make_shared<AudioDevicesChangeListener>(
        AudioDevicesChangeListener { [&](const QString &notice) { calls << "second:" + notice; } });
    m_repository->addListener(failing);
    m_repository->addListener(second);
    m_repository->addListener(nullptr);

    QVERIFY(!m_pulse.pactl({ "load-module", "module-null-sink", "sink_name=qv_usb" }).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(calls.size() >= 2, 5000);
    QCOMPARE(calls[0], QString("failing"));
    QVERIFY(calls[1].startsWith("second:devicechange"));

    m_repository->removeListener(failing);
    m_repository->removeListener(second);
    calls.clear();
    QVERIFY(!m_pulse.pactl({ "load-module", "module-null-sink", "sink_name=qv_usb2" }).isEmpty());
    QTest::qWait(500);
    QVERIFY(calls.isEmpty());
}

void TestMediaAudioDevices::devicesComeAndGo_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("output");
    // A null sink brings its monitor source along: that is no microphone, and tells nothing.
    QTest::newRow("speaker") << "module-null-sink"
                             << "qv_plugged_speaker" << true;
    QTest::newRow("microphone") << "module-null-source"
                                << "qv_plugged_mic" << false;
}

void TestMediaAudioDevices::devicesComeAndGo()
{
    QFETCH(QString, module);
    QFETCH(QString, name);
    QFETCH(bool, output);
    QStringList notices;
    auto listener = std::make_shared<AudioDevicesChangeListener>(
        AudioDevicesChangeListener { [&](const QString &notice) { notices << notice; } });
    m_repository->addListener(listener);
    auto listed = [&](const QString &id) {
        const auto devices
            = test::awaitTask(output ? m_repository->getOutputDevices() : m_repository->getInputDevices());
        return devices && std::any_of(devices->begin(), devices->end(), [&](const AudioDevice &d) {
            return d.id() == id && !d.label().isEmpty();
        });
    };
    const QString argument = (output ? QStringLiteral("sink_name=") : QStringLiteral("source_name=")) + name;
    const QString loaded = m_pulse.pactl({ "load-module", module, argument }).trimmed();
    QVERIFY(!loaded.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(notices, QStringList { "devicechange: added" }, 5000);
    QVERIFY(listed(name));
    QVERIFY(!listed(name + ".monitor"));
    const auto inputs = test::awaitTask(m_repository->getInputDevices());
    QVERIFY(inputs);
    QVERIFY(std::none_of(inputs->begin(), inputs->end(),
        [&](const AudioDevice &d) { return d.id() == name + QLatin1String(".monitor"); }));
    // Nothing more comes for the same device (its monitor, its first state changes).
    QTest::qWait(300);
    QCOMPARE(notices, QStringList { "devicechange: added" });

    notices.clear();
    m_pulse.pactl({ "unload-module", loaded });
    QTRY_COMPARE_WITH_TIMEOUT(notices, QStringList { "devicechange: removed" }, 5000);
    QVERIFY(!listed(name));
    QTest::qWait(300);
    QCOMPARE(notices, QStringList { "devicechange: removed" });
    m_repository->removeListener(listener);
}

void TestMediaAudioDevices::aNewDefaultDeviceIsTold()
{
    QStringList notices;
    auto listener = std::make_shared<AudioDevicesChangeListener>(
        AudioDevicesChangeListener { [&](const QString &notice) { notices << notice; } });
    m_repository->addListener(listener);
    const QString before = m_pulse.pactl({ "get-default-sink" }).trimmed();
    QVERIFY(!m_pulse.pactl({ "load-module", "module-null-sink", "sink_name=qv_dock" }).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(notices, QStringList { "devicechange: added" }, 5000);
    notices.clear();
    m_pulse.pactl({ "set-default-sink", "qv_dock" });
    QTRY_COMPARE_WITH_TIMEOUT(notices, QStringList { "devicechange: changed" }, 5000);
    QCOMPARE(test::awaitTask(m_repository->getDefaultOutputDevice())->id(), QString("qv_dock"));
    notices.clear();
    m_pulse.pactl({ "set-default-sink", before });
    QTRY_COMPARE_WITH_TIMEOUT(notices, QStringList { "devicechange: changed" }, 5000);
    m_repository->removeListener(listener);
}

void TestMediaAudioDevices::noGStreamerForTheDevices()
{
    // Every case above (lists, defaults, the microphone check, the notices) went through the
    // sound server alone: GStreamer, its registry and its plugins were never started.
    QVERIFY(!gst_is_initialized());
}

void TestMediaAudioDevices::noConnectedHeadset()
{
    QVERIFY(!test::awaitTask(m_repository->getConnectedOutputDevice()));
    QVERIFY(!test::awaitTask(m_repository->getConnectedInputDevice()));
}

void TestMediaAudioDevices::aMissingSoundServerIsLookedForOnceARound()
{
    // No server at the address: every attempt fails at once, and is reported twice (the
    // connection's state turns to failed, and the connect call fails). Each round still makes
    // one attempt, not twice as many as the round before, and the watch stops at once when it
    // goes (a thread busy with thousands of attempts held the program's exit).
    using namespace std::chrono_literals;
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + m_storageDir.filePath(QStringLiteral("no-server")).toUtf8());
    auto watch = std::make_unique<PulseDeviceWatch>([](const QString &) {});
    watch->setRetryInterval(20ms);
    watch->start();
    QTest::qWait(400); // about twenty rounds
    const int attempts = watch->attempts();
    watch.reset();
    qputenv("PULSE_SERVER", server);
    QVERIFY2(attempts >= 2, qPrintable(QStringLiteral("%1 attempts").arg(attempts)));
    QVERIFY2(attempts <= 40, qPrintable(QStringLiteral("%1 attempts").arg(attempts)));
}

} // namespace qv

QTEST_GUILESS_MAIN(qv::TestMediaAudioDevices)
#include "tst_media_audio_devices.moc"
