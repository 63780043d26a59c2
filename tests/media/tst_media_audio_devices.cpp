/*
 * Checks how the audio device repository lists, picks, tests and watches sound devices, against a
 * PulseAudio server that the test starts for itself. Cases act through the repository and then
 * look at the result from two other sides: what pactl reports and what the global appMediaDevices
 * holds. Server, repository and that global are shared by the cases, so a sink loaded or a device
 * chosen in one is still there in the next unless it is put back.
 */
#include "data_providers/system_data_providers/pulse_audio_devices_data_provider.h"
#include "media/media_device_selection.h"
#include "repositories/audio_device_repository.h"
#include "support/media_loopback.h"
#include "support/pulse_server.h"

#include <QTest>

namespace qv {

// QtTest runs the slots in the order declared here, with initTestCase first and cleanupTestCase
// last.
class TestMediaAudioDevices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void listsDevicesOfBothKinds();
    void defaultDevicesComeFromTheSoundServer();
    void settingTheOutputChangesTheSystemDefault();
    void settingTheInputChoosesTheCallDevice();
    void microphoneTest_data();
    void microphoneTest();
    void deviceChangesReachEveryListener();
    void noConnectedHeadset();

private:
    // Declared before the repository, so it is destroyed after it, the same order that
    // cleanupTestCase keeps.
    test::PulseServer m_pulse;
    std::unique_ptr<AudioDeviceRepository> m_repository;
};

void TestMediaAudioDevices::initTestCase()
{
    // A failure here returns at once and QtTest then skips the cases, so none of them meets a null
    // m_repository.
    QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
    m_repository = std::make_unique<AudioDeviceRepository>(AudioDevicesDataProvider::create());
}

void TestMediaAudioDevices::cleanupTestCase()
{
    m_repository.reset();
    m_pulse.stop();
}

void TestMediaAudioDevices::listsDevicesOfBothKinds()
{
    const auto outputs = test::awaitTask(m_repository->getOutputDevices());
    const auto inputs = test::awaitTask(m_repository->getInputDevices());
    QVERIFY(outputs && inputs);
    // The iterator returned points into the list passed in, so compare it only with the end() of
    // that same list.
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

void TestMediaAudioDevices::settingTheOutputChangesTheSystemDefault()
{
    // pactl prints the new module's index, so an empty reply means that the sink was not loaded.
    // Nothing unloads it afterwards.
    QVERIFY(!m_pulse.pactl({ "load-module", "module-null-sink", "sink_name=qv_headset" }).isEmpty());
    // The repository may learn of the new sink a little later, hence the polling: qv_speaker and
    // qv_headset make the two.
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
    // Puts the default back to qv_speaker, so that later cases do not start with qv_headset.
    test::awaitTask(
        m_repository->setOutputDevice(AudioDevice("qv_speaker", "Speaker", AudioDeviceType::output)));
    QCOMPARE(m_pulse.pactl({ "get-default-sink" }).trimmed(), QString("qv_speaker"));
}

void TestMediaAudioDevices::settingTheInputChoosesTheCallDevice()
{
    test::awaitTask(m_repository->setInputDevice(AudioDevice("qv_mic", "Mic", AudioDeviceType::input)));
    QCOMPARE(appMediaDevices.inputDeviceId(), QString("qv_mic"));
    // The selection is global and would outlive this case, so it is cleared.
    appMediaDevices.selectAudioInput({});
}

void TestMediaAudioDevices::microphoneTest_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("available");
    QTest::newRow("system default") << "" << true;
    QTest::newRow("chosen microphone") << "qv_mic" << true;
    // qv_mic exists all the while, so false here shows that the chosen source is what gets
    // checked, not just whether some microphone is there.
    QTest::newRow("missing microphone") << "no_such_source" << false;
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

void TestMediaAudioDevices::deviceChangesReachEveryListener()
{
    QStringList calls;
    // Added first and throwing, so the second listener is only reached if the exception is
    // contained between the two calls.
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
    // One new sink can raise several notices, so at least two calls are awaited and only the first
    // two are examined.
    QTRY_VERIFY_WITH_TIMEOUT(calls.size() >= 2, 5000);
    QCOMPARE(calls[0], QString("failing"));
    QVERIFY(calls[1].startsWith("second:devicechange"));

    // Both lambdas hold a reference to the local calls, so they must be removed before this
    // function returns.
    m_repository->removeListener(failing);
    m_repository->removeListener(second);
    calls.clear();
    QVERIFY(!m_pulse.pactl({ "load-module", "module-null-sink", "sink_name=qv_usb2" }).isEmpty());
    // That nothing happens cannot be polled for, so the event loop runs for a fixed 500 ms in
    // which a leftover listener would be called.
    QTest::qWait(500);
    QVERIFY(calls.isEmpty());
}

void TestMediaAudioDevices::noConnectedHeadset()
{
    // The sinks loaded by earlier cases are still present, qv_headset among them, yet none may
    // count as a connected device.
    QVERIFY(!test::awaitTask(m_repository->getConnectedOutputDevice()));
    QVERIFY(!test::awaitTask(m_repository->getConnectedInputDevice()));
}

} // namespace qv

QTEST_GUILESS_MAIN(qv::TestMediaAudioDevices)
#include "tst_media_audio_devices.moc"
