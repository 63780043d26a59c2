// A call end whose speaker its own microphone hears again (-6 dB, 50 ms later, as a laptop's
// speakers and built-in microphone do): the far end does not get its own voice back, and while
// both talk, each still hears the other. On a sound server whose source cancels echo itself,
// the call's own canceller stays off and says so (on both engines).

#include "app/app_debug.h"
#include "app/app_logs.h"
#include "media/gst_media_engine.h"
#include "media/native/native_media_engine.h"
#include "support/console_capture.h"
#include "support/media_loopback.h"
#include "support/pulse_server.h"
#include "support/pulse_sound.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>
#include <vector>

using namespace qv;

namespace {

constexpr int kRate = 48000; // what is played into the devices
constexpr int kRecordRate = 16000; // what is recorded from them
// The sounds' timeline (s): the customer talks first alone, then both, then the agent alone.
constexpr double kCustomerUntil = 14;
constexpr double kAgentFrom = 10;
constexpr double kEnd = 20;

/// Level in dB (of full scale) of a sound between two moments of the timeline.
double levelDb(const qint16 *samples, qsizetype count, int rate, double from, double until)
{
    const auto first = qsizetype(from * rate);
    const auto last = std::min(count, qsizetype(until * rate));
    double sum = 0;
    for (qsizetype i = first; i < last; ++i)
        sum += double(samples[i]) * samples[i];
    const double mean = last > first ? sum / double(last - first) : 0;
    return 10 * std::log10(std::max(mean, 1e-3) / (32768.0 * 32768.0));
}

double levelDb(const QByteArray &recording, double from, double until)
{
    return levelDb(reinterpret_cast<const qint16 *>(recording.constData()), recording.size() / 2, kRecordRate,
        from, until);
}

double levelDb(const std::vector<qint16> &sound, double from, double until)
{
    return levelDb(sound.data(), qsizetype(sound.size()), kRate, from, until);
}

const std::vector<qint16> &customerVoice()
{
    static const std::vector<qint16> voice = test::voiceLike(kEnd, 0, kCustomerUntil, 7);
    return voice;
}

const std::vector<qint16> &agentVoice()
{
    static const std::vector<qint16> voice = test::voiceLike(kEnd, kAgentFrom, kEnd, 11);
    return voice;
}

QCoro::Task<> negotiate(MediaSession &caller, MediaSession &callee)
{
    const QString offer = co_await caller.createOffer(MediaDirection::sendrecv);
    const QString answer = co_await callee.createAnswer(offer);
    co_await caller.setRemoteAnswer(answer);
}

enum class Engine { native, webrtcbin };

std::unique_ptr<MediaEngine> engineOf(Engine kind, int packetMs = 0)
{
    if (kind == Engine::native) {
        NativeMediaEngine::Config config;
        config.loopbackOnly = true;
        if (packetMs > 0)
            config.opusPacketMs = packetMs;
        return std::make_unique<NativeMediaEngine>(config);
    }
    GstMediaEngine::Config config;
    config.loopbackOnly = true;
    return std::make_unique<GstMediaEngine>(config);
}

struct Heard
{
    QByteArray microphone; ///< the agent's microphone: its speaker's echo and its own voice
    QByteArray customer; ///< what the customer hears
    QByteArray agent; ///< what the agent hears
};

} // namespace

class TestMediaEchoCancellation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void echoIsRemovedAndDoubleTalkSurvives_data();
    void echoIsRemovedAndDoubleTalkSurvives();
    void serverCancellerKeepsOursOff_data();
    void serverCancellerKeepsOursOff();

private:
    /// One call between the customer and the agent through the devices named; the sounds of
    /// the timeline are played and what everybody hears is recorded.
    Heard call(Engine kind, const QString &agentMicrophone, const QString &agentSpeaker, int packetMs = 0);

    test::PulseServer m_pulse;
    test::ConsoleCapture m_console;
};

void TestMediaEchoCancellation::initTestCase()
{
    QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
    for (const char *sink : { "customer_mouth", "customer_ear", "agent_ear", "room" })
        QVERIFY(!m_pulse
                     .pactl({ "load-module", "module-null-sink", QStringLiteral("sink_name=%1").arg(sink),
                         "rate=48000", "channels=1" })
                     .isEmpty());
    // The agent's room: what its speaker plays reaches its microphone 50 ms later at -6 dB.
    QVERIFY(!m_pulse
                 .pactl({ "load-module", "module-loopback", "source=agent_ear.monitor", "sink=room",
                     "latency_msec=50", "source_dont_move=true", "sink_dont_move=true" })
                 .isEmpty());
    // the microphone: a source of its own, as a sound card's (a sink's monitor has no room)
    QVERIFY(!m_pulse
                 .pactl({ "load-module", "module-remap-source", "source_name=room_mic", "master=room.monitor",
                     "channels=1" })
                 .isEmpty());
    const QString loopback = m_pulse.pactl({ "list", "short", "sink-inputs" }).section('\t', 0, 0).trimmed();
    QVERIFY(!loopback.isEmpty());
    m_pulse.pactl({ "set-sink-input-volume", loopback, "-6dB" });
    // the sound server's own canceller in front of the same room, under PulseAudio's usual name
    // (without its analog gain control, which sets the volume of its master, the room's own
    // microphone: from -29 dB up over the first call's seconds, under the other rows' calls)
    QVERIFY(!m_pulse
                 .pactl({ "load-module", "module-echo-cancel", "aec_method=webrtc",
                     "aec_args=analog_gain_control=0", "source_master=room.monitor", "sink_master=agent_ear",
                     "source_name=room.echo-cancel", "sink_name=agent_ear.echo-cancel", "rate=48000",
                     "channels=1" })
                 .isEmpty());
    // what the engines log about the microphone
    QVERIFY(m_console.start());
    appDebug.setDebugMode(DebugLevel::user);
    test::awaitTask(qv::log.enableDebugLogging(), 10000);
    QVERIFY(qv::log.isWriting());
}

void TestMediaEchoCancellation::cleanupTestCase()
{
    qv::log.flush();
    m_console.stop();
    m_pulse.stop();
}

Heard TestMediaEchoCancellation::call(
    Engine kind, const QString &agentMicrophone, const QString &agentSpeaker, int packetMs)
{
    const std::unique_ptr<MediaEngine> engine = engineOf(kind, packetMs);
    MediaOptions agentDevices;
    agentDevices.inputDeviceId = agentMicrophone;
    agentDevices.outputDeviceId = agentSpeaker;
    MediaOptions customerDevices;
    customerDevices.inputDeviceId = QStringLiteral("customer_mouth.monitor");
    customerDevices.outputDeviceId = QStringLiteral("customer_ear");
    std::unique_ptr<MediaSession> agent = engine->createSession(agentDevices);
    std::unique_ptr<MediaSession> customer = engine->createSession(customerDevices);
    QSignalSpy failed(agent.get(), &MediaSession::failed);
    QSignalSpy heardCustomer(agent.get(), &MediaSession::remoteAudioStarted);
    QSignalSpy heardAgent(customer.get(), &MediaSession::remoteAudioStarted);
    test::awaitTask(negotiate(*customer, *agent));
    if (!QTest::qWaitFor([&] { return heardCustomer.count() > 0 && heardAgent.count() > 0; }, 10000))
        return {};

    test::Recorder microphone;
    test::Recorder customerEar;
    test::Recorder agentEar;
    microphone.start(QStringLiteral("room.monitor"));
    customerEar.start(QStringLiteral("customer_ear.monitor"));
    agentEar.start(QStringLiteral("agent_ear.monitor"));
    if (!test::Recorder::startedTogether({ &microphone, &customerEar, &agentEar })) {
        qWarning() << "a recorder does not start";
        return {};
    }
    Heard heard;
    {
        test::Player customerMouth;
        test::Player agentMouth;
        customerMouth.start(QStringLiteral("customer_mouth"), ::customerVoice());
        agentMouth.start(QStringLiteral("room"), ::agentVoice());
        QTest::qWait(int(kEnd * 1000) + 1000);
        heard.microphone = microphone.stop();
        heard.customer = customerEar.stop();
        heard.agent = agentEar.stop();
    }
    if (failed.count() > 0)
        qWarning() << "the agent's media failed:" << failed.first().first().toString();
    agent->close();
    customer->close();
    return heard;
}

void TestMediaEchoCancellation::echoIsRemovedAndDoubleTalkSurvives_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("microphone");
    QTest::addColumn<QString>("speaker");
    // (the speaker stream holds three packets: the shorter they are, the less the reference runs
    // ahead of what is heard, and the canceller must still line the two up)
    QTest::addColumn<int>("packetMs");
    QTest::newRow("our engine, 40 ms packets") << Engine::native << "room_mic"
                                               << "agent_ear" << 40;
    QTest::newRow("our engine, 20 ms packets") << Engine::native << "room_mic"
                                               << "agent_ear" << 20;
    QTest::newRow("webrtcbin") << Engine::webrtcbin << "room_mic"
                               << "agent_ear" << 0;
}

void TestMediaEchoCancellation::echoIsRemovedAndDoubleTalkSurvives()
{
    QFETCH(Engine, engine);
    QFETCH(QString, microphone);
    QFETCH(QString, speaker);
    QFETCH(int, packetMs);
    const Heard heard = call(engine, microphone, speaker, packetMs);
    QVERIFY(!heard.customer.isEmpty());
    // a failed row leaves its recordings (16-bit mono at 16 kHz) to be listened to
    const auto keep = qScopeGuard([&] {
        if (!QTest::currentTestFailed())
            return;
        const QString folder
            = QDir(test::artifactsDir())
                  .filePath(QStringLiteral("echo-")
                      + QString::fromUtf8(QTest::currentDataTag())
                            .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), "-"));
        QDir().mkpath(folder);
        for (const auto &[name, sound] : { std::pair { "microphone", &heard.microphone },
                 { "customer-ear", &heard.customer }, { "agent-ear", &heard.agent } }) {
            QFile file(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".raw")));
            if (file.open(QIODevice::WriteOnly))
                file.write(*sound);
        }
        qWarning().noquote() << "the recordings are in" << folder;
    });

    // the customer alone, once the canceller has had a few seconds of the customer's voice
    const double echoAtMicrophone = levelDb(heard.microphone, 6, 9.5);
    const double echoBack = levelDb(heard.customer, 6, 9.5);
    // both talk; then the agent alone: how much of each voice reaches the other end, in dB
    const double agentDuringDoubleTalk = levelDb(heard.customer, 11, 13.5) - levelDb(agentVoice(), 11, 13.5);
    const double agentAlone = levelDb(heard.customer, 15.5, 19.5) - levelDb(agentVoice(), 15.5, 19.5);
    const double customerAlone = levelDb(heard.agent, 6, 9.5) - levelDb(customerVoice(), 6, 9.5);
    const double customerDuringDoubleTalk
        = levelDb(heard.agent, 11, 13.5) - levelDb(customerVoice(), 11, 13.5);
    const QString figures
        = QStringLiteral("echo at the microphone %1 dB, back at the customer %2 dB; the agent's "
                         "voice reached the customer at %3 dB in double talk, %4 dB alone; the "
                         "customer's reached the agent at %5 dB alone, %6 dB in double talk")
              .arg(echoAtMicrophone, 0, 'f', 1)
              .arg(echoBack, 0, 'f', 1)
              .arg(agentDuringDoubleTalk, 0, 'f', 1)
              .arg(agentAlone, 0, 'f', 1)
              .arg(customerAlone, 0, 'f', 1)
              .arg(customerDuringDoubleTalk, 0, 'f', 1);
    qInfo().noquote() << figures;
    // the speaker's sound does reach the microphone, and hardly any of it goes back
    QVERIFY2(echoAtMicrophone > -40, qPrintable(figures));
    QVERIFY2(echoAtMicrophone - echoBack > 20, qPrintable(figures));
    // while both talk the agent's voice still reaches the customer, and the customer's the agent
    // (the canceller takes some of the agent's voice while the customer talks too, as every
    // echo suppressor does, but far from all of it: at 40 ms packets it takes 18-21 dB of it
    // on this machine from run to run, and all of it would be 40 dB and more)
    QVERIFY2(agentAlone > -20, qPrintable(figures));
    QVERIFY2(agentDuringDoubleTalk > agentAlone - 24, qPrintable(figures));
    QVERIFY2(customerDuringDoubleTalk > customerAlone - 3, qPrintable(figures));
}

void TestMediaEchoCancellation::serverCancellerKeepsOursOff_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::newRow("our engine") << Engine::native;
    QTest::newRow("webrtcbin") << Engine::webrtcbin;
}

void TestMediaEchoCancellation::serverCancellerKeepsOursOff()
{
    QFETCH(Engine, engine);
    qv::log.flush();
    const qsizetype before = m_console.read().size();
    const Heard heard
        = call(engine, QStringLiteral("room.echo-cancel"), QStringLiteral("agent_ear.echo-cancel"));
    QVERIFY(!heard.customer.isEmpty());
    qv::log.flush();
    const QString logged = m_console.read().mid(before);
    QVERIFY2(logged.contains("the sound server cancels echo on the microphone (room.echo-cancel)"),
        qPrintable(logged.right(2000)));
}

QTEST_GUILESS_MAIN(TestMediaEchoCancellation)
#include "tst_media_echo_cancellation.moc"
