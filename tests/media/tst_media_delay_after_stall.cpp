// The whole process stands still for half a second in the middle of a call (SIGSTOP, as a
// loaded machine or a debugger does it): the delay from the customer's mouth to the agent's
// ear that the stall added is gone again 10 s later, on both engines, and that delay was a
// normal one before the stall too. The devices are a real PulseAudio server's, played into and
// recorded by programs of their own that do not stop.

#include "media/gst_media_engine.h"
#include "media/native/native_media_engine.h"
#include "support/media_loopback.h"
#include "support/pulse_server.h"
#include "support/pulse_sound.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace qv;

namespace {

constexpr int kRecordRate = 8000;
constexpr double kLength = 26; // s of the customer's voice
constexpr double kStallAt = 9;
constexpr int kStallMs = 500;
constexpr int kMostDelayMs = 2500;
constexpr int kMostNormalDelayMs = 300;

enum class Engine { native, webrtcbin };

// The engine as the app makes it, on loopback; `processing` off for the customer, whose voice
// goes out as it was said (as the far ends of the network bench send theirs).
std::unique_ptr<MediaEngine> engineOf(Engine kind, bool processing)
{
    if (kind == Engine::native) {
        auto config = NativeMediaEngine::Config::fromEnvironment();
        config.loopbackOnly = true;
        config.voiceProcessing = processing;
        return std::make_unique<NativeMediaEngine>(config);
    }
    auto config = GstMediaEngine::Config::fromEnvironment();
    config.loopbackOnly = true;
    config.voiceProcessing = processing;
    return std::make_unique<GstMediaEngine>(config);
}

QCoro::Task<> negotiate(MediaSession &caller, MediaSession &callee)
{
    const QString offer = co_await caller.createOffer(MediaDirection::sendrecv);
    const QString answer = co_await callee.createAnswer(offer);
    co_await caller.setRemoteAnswer(answer);
}

/// The median of the mouth-to-ear delays of 1 s windows in [from, until) s, or -1.
double medianDelayMs(const QByteArray &mouth, const QByteArray &ear, double from, double until)
{
    std::vector<double> delays;
    for (double at = from; at + 1 <= until; at += 0.5) {
        if (const auto delay = test::mouthToEarMs(mouth, ear, kRecordRate, at, 1, kMostDelayMs))
            delays.push_back(*delay);
    }
    if (delays.size() < 3)
        return -1;
    std::sort(delays.begin(), delays.end());
    return delays[delays.size() / 2];
}

} // namespace

class TestMediaDelayAfterStall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void delayComesBackAfterAStall_data();
    void delayComesBackAfterAStall();

private:
    test::PulseServer m_pulse;
};

void TestMediaDelayAfterStall::initTestCase()
{
    QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
    for (const char *sink : { "customer_mouth", "customer_ear", "agent_ear", "agent_room" })
        QVERIFY(!m_pulse
                     .pactl({ "load-module", "module-null-sink", QStringLiteral("sink_name=%1").arg(sink),
                         "rate=48000", "channels=1" })
                     .isEmpty());
}

void TestMediaDelayAfterStall::cleanupTestCase()
{
    m_pulse.stop();
}

void TestMediaDelayAfterStall::delayComesBackAfterAStall_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::newRow("our engine") << Engine::native;
    QTest::newRow("webrtcbin") << Engine::webrtcbin;
}

void TestMediaDelayAfterStall::delayComesBackAfterAStall()
{
    QFETCH(Engine, engine);
    const std::unique_ptr<MediaEngine> customerEngine = engineOf(engine, false);
    const std::unique_ptr<MediaEngine> agentEngine = engineOf(engine, true);
    MediaOptions customerDevices;
    customerDevices.inputDeviceId = QStringLiteral("customer_mouth.monitor");
    customerDevices.outputDeviceId = QStringLiteral("customer_ear");
    MediaOptions agentDevices;
    agentDevices.inputDeviceId = QStringLiteral("agent_room.monitor");
    agentDevices.outputDeviceId = QStringLiteral("agent_ear");
    std::unique_ptr<MediaSession> customer = customerEngine->createSession(customerDevices);
    std::unique_ptr<MediaSession> agent = agentEngine->createSession(agentDevices);
    QSignalSpy failed(agent.get(), &MediaSession::failed);
    QSignalSpy heard(agent.get(), &MediaSession::remoteAudioStarted);
    test::awaitTask(negotiate(*customer, *agent));
    QVERIFY(heard.wait(10000) || heard.count() > 0);

    test::Recorder mouth(kRecordRate);
    test::Recorder ear(kRecordRate);
    mouth.start(QStringLiteral("customer_mouth.monitor"));
    ear.start(QStringLiteral("agent_ear.monitor"));
    QVERIFY(test::Recorder::startedTogether({ &mouth, &ear }));
    QByteArray said;
    QByteArray heardByAgent;
    {
        test::Player voice;
        voice.start(QStringLiteral("customer_mouth"), test::voiceLike(kLength, 0, kLength, 7));
        QTest::qWait(int(kStallAt * 1000));
        // Another program stops this one and lets it go on: nothing of it runs meanwhile,
        // while the sound server, the players and the recorders do.
        // (a tick every 10 ms: the longest time between two is how long the process stood still)
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        qint64 longestGap = 0;
        QTimer ticks;
        connect(&ticks, &QTimer::timeout, this, [&] {
            longestGap = std::max(longestGap, clock.elapsed() - lastTick);
            lastTick = clock.elapsed();
        });
        ticks.start(10);
        QVERIFY(QProcess::startDetached(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"),
                QStringLiteral("kill -STOP %1; sleep %2; kill -CONT %1")
                    .arg(QCoreApplication::applicationPid())
                    .arg(kStallMs / 1000.0) }));
        QTest::qWait(int(kLength * 1000) - int(kStallAt * 1000) + 1000);
        said = mouth.stop();
        heardByAgent = ear.stop();
        QVERIFY2(
            longestGap >= kStallMs * 8 / 10, qPrintable(QStringLiteral("stood still %1 ms").arg(longestGap)));
    }
    QCOMPARE(failed.count(), 0);
    agent->close();
    customer->close();

    // With webrtcbin's speaker stream on the agent's sink, the sound server hands the recorder of
    // that sink's monitor nothing for its first second or so (1.4-1.7 s seen) and the rest on
    // time: stopped together, the ear's recording lacks at its start what it is shorter than the
    // mouth's, which goes back in front of it as silence so that both start at the same moment.
    const qsizetype earLate = std::max<qsizetype>(0, (said.size() - heardByAgent.size()) / 2 * 2);
    heardByAgent.prepend(QByteArray(earLate, '\0'));
    const double before = medianDelayMs(said, heardByAgent, 3, kStallAt - 0.5);
    const double after = medianDelayMs(said, heardByAgent, kStallAt + 10, kLength - 1);
    const QString figures
        = QStringLiteral("mouth to ear %1 ms before the stall, %2 ms 10 s after it (the ear's "
                         "recording started %3 ms late)")
              .arg(before, 0, 'f', 0)
              .arg(after, 0, 'f', 0)
              .arg(earLate / 2 * 1000 / kRecordRate);
    qInfo().noquote() << figures;
    QVERIFY2(before > 0 && after > 0, qPrintable(figures));
    // what waited for the speaker from the call's start is not kept for the rest of it either
    QVERIFY2(before < kMostNormalDelayMs, qPrintable(figures));
    // within the leeway of an adaptive playout, far below the half second the stall added (and a
    // call over one machine's loopback has no business being slower than a few hundred ms)
    QVERIFY2(after < before + 80 && after < kMostNormalDelayMs, qPrintable(figures));
}

QTEST_GUILESS_MAIN(TestMediaDelayAfterStall)
#include "tst_media_delay_after_stall.moc"
