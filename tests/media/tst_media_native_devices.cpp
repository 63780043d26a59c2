// The engine of our own on a sound server: the microphone and the speaker a call uses are the
// devices the app chose (or the server's defaults), the far end hears the microphone, and the
// speaker plays the far end. Calls on the same devices share one microphone stream and one
// speaker stream, into which their far ends are mixed.

#include "media/media_device_selection.h"
#include "media/native/native_media_engine.h"
#include "media/native/native_media_session.h"
#include "support/media_loopback.h"
#include "support/pulse_server.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace qv;

namespace {

NativeMediaEngine::Config config(bool testAudio)
{
    NativeMediaEngine::Config c;
    c.loopbackOnly = true;
    c.testAudio = testAudio;
    return c;
}

QCoro::Task<> negotiate(MediaSession &caller, MediaSession &callee)
{
    const QString offer = co_await caller.createOffer(MediaDirection::sendrecv);
    const QString answer = co_await callee.createAnswer(offer);
    co_await caller.setRemoteAnswer(answer);
}

} // namespace

class TestMediaNativeDevices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void callUsesTheChosenDevices_data();
    void callUsesTheChosenDevices();
    void callsOnTheSameDevicesShareTheirStreams_data();
    void callsOnTheSameDevicesShareTheirStreams();
    void missingServerFailsTheCall();

private:
    /// The server's streams of a kind ("source-outputs", "sink-inputs").
    int streamsOf(const char *kind);
    /// Mean absolute level of what a sink's monitor records for `ms` (0-32767).
    double levelOn(const QString &sink, int ms);

    test::PulseServer m_pulse;
    NativeMediaEngine m_devices { config(false) };
    NativeMediaEngine m_tone { config(true) };
};

void TestMediaNativeDevices::initTestCase()
{
    QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
    // a microphone that hears a tone, and a second speaker
    QVERIFY(!m_pulse
                 .pactl({ "load-module", "module-sine-source", "source_name=qv_sine", "frequency=440",
                     "rate=48000" })
                 .isEmpty());
    QVERIFY(!m_pulse.pactl({ "load-module", "module-null-sink", "sink_name=qv_headset" }).isEmpty());
    m_pulse.pactl({ "set-default-source", "qv_sine" });
    m_pulse.pactl({ "set-default-sink", "qv_speaker" });
}

void TestMediaNativeDevices::cleanupTestCase()
{
    appMediaDevices.selectAudioInput({});
    appMediaDevices.selectAudioOutput({});
    m_pulse.stop();
}

double TestMediaNativeDevices::levelOn(const QString &sink, int ms)
{
    QProcess parec;
    parec.start("parec",
        { "--device=" + sink + ".monitor", "--format=s16le", "--rate=8000", "--channels=1", "--raw",
            "--latency-msec=20" });
    if (!parec.waitForStarted(5000))
        return -1;
    QTest::qWait(ms);
    const QByteArray recorded = parec.readAllStandardOutput();
    parec.terminate();
    if (!parec.waitForFinished(3000))
        parec.kill();
    const auto *samples = reinterpret_cast<const qint16 *>(recorded.constData());
    const qsizetype count = recorded.size() / 2;
    double sum = 0;
    // the second half: the recording has settled by then
    const qsizetype settled = count / 2;
    for (qsizetype i = settled; i < count; ++i)
        sum += std::abs(int(samples[i]));
    return count > 1 ? sum / double(count - settled) : 0;
}

int TestMediaNativeDevices::streamsOf(const char *kind)
{
    return int(
        m_pulse.pactl({ "list", "short", QString::fromLatin1(kind) }).split('\n', Qt::SkipEmptyParts).size());
}

void TestMediaNativeDevices::callUsesTheChosenDevices_data()
{
    QTest::addColumn<QString>("chosenSpeaker"); // through the app's device choice; empty: default
    QTest::addColumn<QString>("heardOn");
    QTest::addColumn<QString>("silentOn");
    QTest::newRow("the server's defaults") << QString() << "qv_speaker"
                                           << "qv_headset";
    QTest::newRow("the chosen speaker") << "qv_headset"
                                        << "qv_headset"
                                        << "qv_speaker";
}

void TestMediaNativeDevices::callUsesTheChosenDevices()
{
    QFETCH(QString, chosenSpeaker);
    QFETCH(QString, heardOn);
    QFETCH(QString, silentOn);
    appMediaDevices.selectAudioOutput(chosenSpeaker);
    appMediaDevices.selectAudioInput(QStringLiteral("qv_sine"));
    auto agent = m_devices.createNativeSession({});
    auto far = m_tone.createNativeSession({});
    QSignalSpy failed(agent.get(), &MediaSession::failed);
    test::awaitTask(negotiate(*agent, *far));
    // the far end hears the agent's microphone (the sine source)
    QTRY_VERIFY_WITH_TIMEOUT(far->soundFrames() > 10, 8000);
    // the agent's speaker plays the far end's tone; the other speaker stays silent
    QTRY_VERIFY_WITH_TIMEOUT(agent->decodedBuffers() > 10, 8000);
    const double heard = levelOn(heardOn, 800);
    const double silent = levelOn(silentOn, 800);
    QVERIFY2(heard > 1000, qPrintable(QString::number(heard)));
    QVERIFY2(silent < 50, qPrintable(QString::number(silent)));
    QCOMPARE(failed.count(), 0);
    // the streams are the call's and go with it
    QVERIFY(m_pulse.pactl({ "list", "short", "source-outputs" }).count('\n') >= 1);
    agent->close();
    far->close();
    QTRY_COMPARE_WITH_TIMEOUT(NativeMediaSession::liveSessions(), 0, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(m_pulse.pactl({ "list", "short", "sink-inputs" }).trimmed(), QString(), 3000);
}

void TestMediaNativeDevices::callsOnTheSameDevicesShareTheirStreams_data()
{
    // the packet times of the first call (which opens the streams) and of the second
    QTest::addColumn<int>("firstPacketMs");
    QTest::addColumn<int>("secondPacketMs");
    QTest::newRow("the same packet time") << 40 << 40;
    QTest::newRow("a shorter one joins") << 40 << 20;
    QTest::newRow("a longer one joins") << 20 << 40;
}

void TestMediaNativeDevices::callsOnTheSameDevicesShareTheirStreams()
{
    QFETCH(int, firstPacketMs);
    QFETCH(int, secondPacketMs);
    appMediaDevices.selectAudioOutput({});
    appMediaDevices.selectAudioInput(QStringLiteral("qv_sine"));
    // both ends of each call at its packet time
    auto engine = [](bool testAudio, int packetMs) {
        NativeMediaEngine::Config c = config(testAudio);
        c.opusPacketMs = packetMs;
        return std::make_unique<NativeMediaEngine>(c);
    };
    const auto first = engine(false, firstPacketMs);
    const auto firstFar = engine(true, firstPacketMs);
    const auto second = engine(false, secondPacketMs);
    const auto secondFar = engine(true, secondPacketMs);
    auto held = first->createNativeSession({});
    auto heldFar = firstFar->createNativeSession({});
    auto talking = second->createNativeSession({});
    auto talkingFar = secondFar->createNativeSession({});
    QSignalSpy heldFailed(held.get(), &MediaSession::failed);
    QSignalSpy talkingFailed(talking.get(), &MediaSession::failed);
    test::awaitTask(negotiate(*held, *heldFar));
    QTRY_VERIFY_WITH_TIMEOUT(held->decodedBuffers() > 10, 8000);
    // the first call is held: its far end's tone is no longer played, the second's is
    held->setRemoteAudioEnabled(false);
    test::awaitTask(negotiate(*talking, *talkingFar));
    QTRY_VERIFY_WITH_TIMEOUT(talking->decodedBuffers() > 10, 8000);
    // both far ends hear the microphone
    QTRY_VERIFY_WITH_TIMEOUT(heldFar->soundFrames() > 10, 8000);
    QTRY_VERIFY_WITH_TIMEOUT(talkingFar->soundFrames() > 10, 8000);
    QCOMPARE(streamsOf("source-outputs"), 1);
    QCOMPARE(streamsOf("sink-inputs"), 1);
    // the speaker plays the call that is not held, mixed after the held one's silence
    const double heard = levelOn(QStringLiteral("qv_speaker"), 800);
    QVERIFY2(heard > 1000, qPrintable(QString::number(heard)));

    // the held call ends; the other keeps its microphone and its speaker
    held->close();
    heldFar->close();
    const quint64 sent = talkingFar->soundFrames();
    QTRY_VERIFY_WITH_TIMEOUT(talkingFar->soundFrames() > sent + 10, 8000);
    const double still = levelOn(QStringLiteral("qv_speaker"), 800);
    QVERIFY2(still > 1000, qPrintable(QString::number(still)));
    QCOMPARE(heldFailed.count(), 0);
    QCOMPARE(talkingFailed.count(), 0);

    // the streams go with the last call
    talking->close();
    talkingFar->close();
    QTRY_COMPARE_WITH_TIMEOUT(NativeMediaSession::liveSessions(), 0, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(streamsOf("sink-inputs"), 0, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(streamsOf("source-outputs"), 0, 3000);
}

void TestMediaNativeDevices::missingServerFailsTheCall()
{
    appMediaDevices.selectAudioOutput({});
    appMediaDevices.selectAudioInput(QStringLiteral("qv_no_such_microphone"));
    auto agent = m_devices.createNativeSession({});
    auto far = m_tone.createNativeSession({});
    QSignalSpy failed(agent.get(), &MediaSession::failed);
    test::awaitTask(negotiate(*agent, *far));
    QVERIFY(failed.wait(8000));
    QVERIFY2(
        failed.first().first().toString().contains("audio"), qPrintable(failed.first().first().toString()));
    appMediaDevices.selectAudioInput({});
}

QTEST_GUILESS_MAIN(TestMediaNativeDevices)
#include "tst_media_native_devices.moc"
