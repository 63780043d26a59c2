// Many calls one after another through kamailio with the real media engine (the one
// QV_MEDIA_ENGINE names, as in the app): every ended call gives back its threads, file
// descriptors and memory.

#include "media/gst_media_engine.h"
#include "media/gst_media_session.h"
#include "media/media_engine_choice.h"
#include "media/native/native_media_engine.h"
#include "media/native/native_media_session.h"
#include "support/kamailio_server.h"
#include "support/process_resources.h"
#include "support/sip_test_agent.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int waitMs = 10000;

// Waits in the event loop, so that answers from other threads are taken at once (QTest's
// qWaitFor sleeps 10 ms between its rounds, which would make up most of a call's time).
template<class F> bool waitUntil(F condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Waits in the event loop (QTest::qWait polls, which would count as work).
void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The share of one core that the process uses while it waits in its event loop, once the
// last call's own ending is over.
double idleCpuPercent()
{
    idleFor(500);
    const double cpuBefore = ProcessResources::cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    idleFor(1000);
    return (ProcessResources::cpuSeconds() - cpuBefore) * 1e5 / double(clock.elapsed());
}

// Audio packets decoded by a call's media so far, whichever engine made it.
quint64 decodedOf(MediaSession *media)
{
    if (auto *native = qobject_cast<NativeMediaSession *>(media))
        return native->decodedBuffers();
    if (auto *gst = qobject_cast<GstMediaSession *>(media))
        return gst->decodedBuffers();
    return 0;
}

int liveMedia()
{
    return GstMediaSession::livePipelines() + NativeMediaSession::liveSessions();
}

std::unique_ptr<MediaEngine> soakEngine()
{
    if (mediaEngineKindFromEnvironment() == MediaEngineKind::native) {
        NativeMediaEngine::Config config;
        config.loopbackOnly = true;
        config.testAudio = true;
        config.latencyMs = 20; // the first audio sooner: a call's life is what is measured here
        return std::make_unique<NativeMediaEngine>(config);
    }
    GstMediaEngine::Config config;
    config.loopbackOnly = true;
    config.testAudio = true;
    config.latencyMs = 20;
    return std::make_unique<GstMediaEngine>(config);
}

int soakCalls()
{
    const int calls = qEnvironmentVariableIntValue("QV_SOAK_CALLS");
    return calls > 0 ? calls : 200;
}

} // namespace

class TestSipCallSoak : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void endedCallsGiveBackTheirResources();

private:
    /// One call with audio decoded at both ends, then ended by the caller.
    bool runCall(int index);

    std::unique_ptr<KamailioServer> m_server;
    std::unique_ptr<MediaEngine> m_media;
    std::unique_ptr<SipTestAgent> m_caller;
    std::unique_ptr<SipTestAgent> m_callee;
    qint64 m_upMs = 0; ///< summed: call() to audio decoded at both ends
    qint64 m_endMs = 0; ///< summed: terminate() to ended at both agents
};

void TestSipCallSoak::initTestCase()
{
    m_server = std::make_unique<KamailioServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    m_media = soakEngine();
    qInfo("media engine: %s", qPrintable(mediaEngineName(mediaEngineKindFromEnvironment())));
    m_caller = std::make_unique<SipTestAgent>(*m_server, QStringLiteral("soakcaller"), true, m_media.get());
    m_callee = std::make_unique<SipTestAgent>(*m_server, QStringLiteral("soakcallee"), true, m_media.get());
    // the callee answers every call as soon as it rings
    connect(&m_callee->agent(), &SipUserAgent::callStateChanged, this,
        [](SipCall *call, const SipCallReport &report) {
            if (report.event == SipCallEvent::progress && call->direction() == SipCallDirection::incoming
                && call->sessionState() == SipSessionState::inviteReceived)
                call->answer({});
        });
    m_caller->start();
    m_callee->start();
    QTRY_VERIFY_WITH_TIMEOUT(m_caller->registration() == SipRegistrationState::registered
            && m_callee->registration() == SipRegistrationState::registered,
        waitMs);
}

void TestSipCallSoak::cleanupTestCase()
{
    m_caller.reset();
    m_callee.reset();
    m_server.reset();
}

bool TestSipCallSoak::runCall(int index)
{
    QElapsedTimer clock;
    clock.start();
    QPointer<SipCall> out = m_caller->agent().call(m_callee->user(), {});
    const bool up = waitUntil(
        [&] {
            MediaSession *media = out ? out->media() : nullptr;
            const auto incoming = m_callee->agent().calls();
            MediaSession *far = incoming.isEmpty() ? nullptr : incoming.first()->media();
            return media && far && out->sessionState() == SipSessionState::confirmed && decodedOf(media) > 0
                && decodedOf(far) > 0;
        },
        waitMs);
    if (!up) {
        qWarning() << "call" << index << "did not bring audio both ways";
        return false;
    }
    m_upMs += clock.restart();
    const QString callId = out->callId();
    out->terminate();
    const bool ended = waitUntil(
        [&] { return m_caller->agent().calls().isEmpty() && m_callee->agent().calls().isEmpty(); }, waitMs);
    m_endMs += clock.elapsed();
    if (!ended) {
        qWarning() << "call" << index << "did not end at both agents";
        return false;
    }
    // The callee saw the caller's hang-up, not its media failing as the caller's closed.
    const auto end = m_callee->lastReport(callId, SipCallEvent::ended);
    if (!end || end->cause.originator != SipOriginator::remote) {
        qWarning() << "call" << index << "ended at the callee by" << (end ? end->cause.reason : "failure");
        return false;
    }
    return true;
}

void TestSipCallSoak::endedCallsGiveBackTheirResources()
{
    // The first calls load the plug-ins, start GStreamer's and GLib's shared threads and
    // grow the allocator's per-thread arenas.
    for (int i = 0; i < 10; ++i)
        QVERIFY(runCall(i));
    QTest::qWait(200);
    const ProcessResources before = ProcessResources::now();
    const double idleBefore = idleCpuPercent();
    m_upMs = 0;
    m_endMs = 0;

    QElapsedTimer clock;
    clock.start();
    const int calls = soakCalls();
    for (int i = 0; i < calls; ++i)
        QVERIFY(runCall(i));
    const qint64 elapsedMs = clock.elapsed();
    // every call's media (webrtcbin's pipeline with its elements, or our engine's session) is
    // released once the call has ended
    QTRY_COMPARE_WITH_TIMEOUT(liveMedia(), 0, waitMs);
    QTest::qWait(200);
    const ProcessResources after = ProcessResources::now();
    const double idleAfter = idleCpuPercent();
    qInfo().noquote() << QStringLiteral("%1 calls in %2 s (up %9 ms, ended %10 ms a call); threads %3 -> %4, "
                                        "fds %5 -> %6, RSS %7 -> %8 KiB; idle CPU %11 -> %12 %")
                             .arg(calls)
                             .arg(double(elapsedMs) / 1000.0, 0, 'f', 1)
                             .arg(before.threads)
                             .arg(after.threads)
                             .arg(before.fileDescriptors)
                             .arg(after.fileDescriptors)
                             .arg(before.residentKiB)
                             .arg(after.residentKiB)
                             .arg(m_upMs / calls)
                             .arg(m_endMs / calls)
                             .arg(idleBefore, 0, 'f', 1)
                             .arg(idleAfter, 0, 'f', 1);

    // GLib keeps a couple of idle pool threads; nothing grows with the number of calls. The
    // agent keeps each ended call's record for a minute: some kilobytes a call (a leaked
    // pipeline was 1.5 MB).
    QVERIFY2(after.threads <= before.threads + 2, "threads left behind by ended calls");
    QVERIFY2(
        after.fileDescriptors <= before.fileDescriptors + 4, "file descriptors left behind by ended calls");
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in quarantine (up to 256 MB) to catch late uses:
    // resident memory says nothing there; threads and descriptors still do.
    Q_UNUSED(after.residentKiB)
#else
    QVERIFY2(
        after.residentKiB <= before.residentKiB + qint64(16) * 1024, "memory left behind by ended calls");
#endif
    // (with every call's pipeline left behind it was 7-10 %)
    QVERIFY2(idleAfter < 2.5, "ended calls keep the process working");
}

QTEST_GUILESS_MAIN(TestSipCallSoak)
#include "tst_sip_call_soak.moc"
