// SIP benchmarks: parsing and writing messages, and call set-up through a kamailio on
// loopback (INVITE sent to confirmed, and to the first decoded audio with the real media).

#include "media/gst_media_engine.h"
#include "media/gst_media_session.h"
#include "media/native/native_media_engine.h"
#include "media/native/native_media_session.h"
#include "sip/sip_message.h"
#include "sip/sip_user_agent_impl.h"

// the kamailio fixture of the tests, built in here
#include "../tests/support/kamailio_server.cpp" // NOLINT(bugprone-suspicious-include)

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

#include <sys/resource.h>

namespace {

// An INVITE as a WebRTC client sends it through a proxy (two Vias, Record-Route, SDP).
const QByteArray typicalInvite
    = "INVITE sip:agent42@pbx.example.com:5071 SIP/2.0\r\n"
      "Record-Route: <sip:10.0.0.5:5071;transport=ws;r2=on;lr;ftag=9fxced76sl>\r\n"
      "Record-Route: <sip:10.0.0.5;r2=on;lr;ftag=9fxced76sl>\r\n"
      "Via: SIP/2.0/WSS 10.0.0.5:5071;branch=z9hG4bK0c5a.4a1d2bd55d8b8c5f4b0e4d0f7c2a1b3e.0\r\n"
      "Via: SIP/2.0/UDP 10.0.0.9:5060;received=10.0.0.9;rport=5060;branch=z9hG4bK0d2f7a3c\r\n"
      "Max-Forwards: 69\r\n"
      "From: \"+380441234567\" <sip:+380441234567@pbx.example.com>;tag=as6c1e3e41\r\n"
      "To: <sip:agent42@pbx.example.com:5071>\r\n"
      "Contact: <sip:+380441234567@10.0.0.9:5060;alias=10.0.0.9~5060~1>\r\n"
      "Call-ID: 3c26700b57de5a3f0d6e0c7c2e4d4a51@10.0.0.9:5060\r\n"
      "CSeq: 102 INVITE\r\n"
      "User-Agent: Asterisk PBX 18.10.0\r\n"
      "Date: Mon, 14 Dec 2026 15:00:00 GMT\r\n"
      "Allow: INVITE, ACK, CANCEL, OPTIONS, BYE, REFER, SUBSCRIBE, NOTIFY, INFO, PUBLISH, MESSAGE\r\n"
      "Supported: replaces, timer\r\n"
      "X-Uniqueid: 1765724400.4711\r\n"
      "X-G-Clientid: 1234567890.1765724000\r\n"
      "Diversion: <sip:380441110000@pbx.example.com>;reason=unconditional\r\n"
      "Content-Type: application/sdp\r\n"
      "Content-Length: 426\r\n"
      "\r\n"
      "v=0\r\n"
      "o=- 1765724400 1765724400 IN IP4 10.0.0.9\r\n"
      "s=Asterisk\r\n"
      "c=IN IP4 10.0.0.9\r\n"
      "t=0 0\r\n"
      "m=audio 15062 UDP/TLS/RTP/SAVPF 111 101\r\n"
      "a=rtpmap:111 opus/48000/2\r\n"
      "a=fmtp:111 useinbandfec=1\r\n"
      "a=rtpmap:101 telephone-event/48000\r\n"
      "a=fmtp:101 0-16\r\n"
      "a=ptime:20\r\n"
      "a=ice-ufrag:4b2c1a0e\r\n"
      "a=ice-pwd:0123456789abcdef0123456789abcd\r\n"
      "a=fingerprint:sha-256 "
      "AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99\r\n"
      "a=setup:actpass\r\n"
      "a=rtcp-mux\r\n"
      "a=sendrecv\r\n";

void BM_SipParseTypicalInvite(benchmark::State &state)
{
    for (auto _ : state) {
        auto result = qv::parseSipMessage(typicalInvite);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * typicalInvite.size());
}
BENCHMARK(BM_SipParseTypicalInvite);

void BM_SipParseAndReadDialogFields(benchmark::State &state)
{
    for (auto _ : state) {
        auto result = qv::parseSipMessage(typicalInvite);
        benchmark::DoNotOptimize(result.message->topViaBranch());
        benchmark::DoNotOptimize(result.message->fromTag());
        benchmark::DoNotOptimize(result.message->cseq());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SipParseAndReadDialogFields);

void BM_SipWriteInvite(benchmark::State &state)
{
    const qv::SipMessage message = *qv::parseSipMessage(typicalInvite).message;
    for (auto _ : state) {
        auto wire = message.serialize();
        benchmark::DoNotOptimize(wire);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SipWriteInvite);

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // sleeps in the event loop (no spinning, so the CPU figures stay honest)
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The media engines a benchmark can run on.
enum class Engine { webrtcbin = 0, native = 1 };

std::unique_ptr<qv::MediaEngine> makeEngine(
    Engine engine, int packetMs = 40, bool testAudio = true, bool voiceProcessing = true)
{
    if (engine == Engine::native) {
        qv::NativeMediaEngine::Config config;
        config.loopbackOnly = true;
        config.testAudio = testAudio;
        config.voiceProcessing = voiceProcessing;
        config.gatheringTimeoutMs = 1000;
        config.opusPacketMs = packetMs;
        return std::make_unique<qv::NativeMediaEngine>(config);
    }
    qv::GstMediaEngine::Config config;
    config.loopbackOnly = true;
    config.testAudio = testAudio;
    config.voiceProcessing = voiceProcessing;
    config.gatheringTimeoutMs = 1000;
    return std::make_unique<qv::GstMediaEngine>(config);
}

// Audio packets decoded so far by a call's media, whichever engine made it.
std::optional<quint64> decodedOf(qv::MediaSession *media)
{
    if (auto *native = qobject_cast<qv::NativeMediaSession *>(media))
        return native->decodedBuffers();
    if (auto *gst = qobject_cast<qv::GstMediaSession *>(media))
        return gst->decodedBuffers();
    return std::nullopt;
}

bool mediaReleased()
{
    return qv::GstMediaSession::livePipelines() == 0 && qv::NativeMediaSession::liveSessions() == 0;
}

struct CallSetupRig
{
    qv::test::KamailioServer server;
    std::unique_ptr<qv::MediaEngine> media;
    std::unique_ptr<qv::SipUserAgentImpl> caller;
    std::unique_ptr<qv::SipUserAgentImpl> callee;

    bool start(Engine engine = Engine::webrtcbin, int packetMs = 40, bool testAudio = true,
        bool voiceProcessing = true)
    {
        if (!server.start())
            return false;
        media = makeEngine(engine, packetMs, testAudio, voiceProcessing);
        caller = agent(QStringLiteral("benchcaller"));
        callee = agent(QStringLiteral("benchcallee"));
        // the callee answers every call at once
        QObject::connect(callee.get(), &qv::SipUserAgent::callStateChanged, callee.get(),
            [](qv::SipCall *call, const qv::SipCallReport &report) {
                if (report.event == qv::SipCallEvent::initiation
                    && call->direction() == qv::SipCallDirection::incoming)
                    call->answer({});
            });
        return waitFor([&] { return caller->isRegistered() && callee->isRegistered(); }, 10000);
    }

    std::unique_ptr<qv::SipUserAgentImpl> agent(const QString &user)
    {
        auto ua = std::make_unique<qv::SipUserAgentImpl>(*media);
        qv::SipUserAgentSettings settings;
        settings.webSocketUrl = server.wssUrl();
        settings.sipUri = QStringLiteral("sip:%1@127.0.0.1:%2").arg(user).arg(server.wssPort());
        settings.authorizationUser = user;
        settings.password = qv::test::KamailioServer::passwordFor(user);
        settings.caCertificates = { server.certificate() };
        ua->start(settings);
        return ua;
    }
};

// Set-up of one call: INVITE sent (call()) to confirmed, and to the first decoded audio
// at the caller (the callee's tone arriving), reported as counters in milliseconds.
void BM_SipCallSetupThroughKamailio(benchmark::State &state)
{
    CallSetupRig rig;
    if (!rig.start(Engine(state.range(0)))) {
        state.SkipWithError(("kamailio or registration failed: " + rig.server.error().toStdString()).c_str());
        return;
    }
    double confirmedTotal = 0;
    double audioTotal = 0;
    double endedTotal = 0;
    int calls = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QPointer<qv::SipCall> call = rig.caller->call(QStringLiteral("benchcallee"), {});
        if (!waitFor([&] { return call && call->sessionState() == qv::SipSessionState::confirmed; }, 10000)) {
            state.SkipWithError("call not confirmed");
            return;
        }
        const double confirmed = double(clock.nsecsElapsed()) / 1e6;
        qv::MediaSession *media = call->media();
        if (!decodedOf(media) || !waitFor([&] { return decodedOf(call->media()).value_or(0) > 0; }, 10000)) {
            state.SkipWithError("no decoded audio");
            return;
        }
        const double audio = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(audio / 1000);
        confirmedTotal += confirmed;
        audioTotal += audio;
        ++calls;
        clock.restart();
        call->terminate();
        waitFor([&] { return rig.callee->calls().isEmpty() && mediaReleased(); }, 5000);
        endedTotal += double(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["to_confirmed_ms"] = confirmedTotal / qMax(1, calls);
    state.counters["to_first_audio_ms"] = audioTotal / qMax(1, calls);
    // hang-up to the BYE taken at the far end and both pipelines finalised
    state.counters["to_ended_ms"] = endedTotal / qMax(1, calls);
}
BENCHMARK(BM_SipCallSetupThroughKamailio)
    ->ArgName("engine")
    ->Arg(int(Engine::webrtcbin))
    ->Arg(int(Engine::native))
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Lets the calls run without polling: a poll would count as their CPU time.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// What the process holds now: resident memory (MB) and threads.
struct Footprint
{
    double residentMb = 0;
    int threads = 0;

    static Footprint now()
    {
        Footprint footprint;
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return footprint;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                footprint.residentMb = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
            else if (line.startsWith("Threads:"))
                footprint.threads = line.mid(8).trimmed().toInt();
        }
        return footprint;
    }
};

// Calls at once, both ends in this process (a tone, Opus, SRTP, decoding), measured as the
// side-by-side harness measures the other softphones: the calls settle for 3 s, then 10 s are
// counted. Reports the CPU per call end (% of a core), and what the calls added to the
// process's resident memory and threads.
void measureCalls(benchmark::State &state, Engine engine, int packetMs, bool testAudio, int callCount,
    bool voiceProcessing = true)
{
    if (engine == Engine::webrtcbin && packetMs != 40) {
        state.SkipWithError("the webrtcbin engine asks for 40 ms packets only");
        return;
    }
    CallSetupRig rig;
    if (!rig.start(engine, packetMs, testAudio, voiceProcessing)) {
        state.SkipWithError(("kamailio or registration failed: " + rig.server.error().toStdString()).c_str());
        return;
    }
    constexpr int settleMs = 3000;
    constexpr int measureMs = 10000;
    runFor(500);
    const Footprint idle = Footprint::now();
    QList<QPointer<qv::SipCall>> calls;
    for (int i = 0; i < callCount; ++i)
        calls << rig.caller->call(QStringLiteral("benchcallee"), {});
    // both ends of every call: the caller's session and the callee's
    auto sessions = [&] {
        QList<qv::MediaSession *> all;
        for (const auto &call : calls) {
            if (call)
                all << call->media();
        }
        for (qv::SipCall *call : rig.callee->calls())
            all << call->media();
        return all;
    };
    const bool ready = waitFor(
        [&] {
            const auto all = sessions();
            if (all.size() != 2 * qsizetype(callCount))
                return false;
            for (const auto &call : calls) {
                if (!call || call->sessionState() != qv::SipSessionState::confirmed)
                    return false;
            }
            for (qv::MediaSession *session : all) {
                if (decodedOf(session).value_or(0) == 0)
                    return false;
            }
            return true;
        },
        20000);
    if (!ready) {
        state.SkipWithError("calls not up");
        return;
    }
    runFor(settleMs);
    double percentPerEnd = 0;
    quint64 fewestDecoded = 0;
    for (auto _ : state) {
        QList<quint64> decodedBefore;
        for (qv::MediaSession *session : sessions())
            decodedBefore << decodedOf(session).value_or(0);
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runFor(measureMs);
        const double cpu = processCpuSeconds() - cpuBefore;
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        percentPerEnd = 100.0 * cpu / seconds / (2 * callCount);
        const auto after = sessions();
        fewestDecoded = std::numeric_limits<quint64>::max();
        for (int i = 0; i < after.size() && i < decodedBefore.size(); ++i)
            fewestDecoded = std::min(fewestDecoded, decodedOf(after[i]).value_or(0) - decodedBefore[i]);
    }
    const Footprint busy = Footprint::now();
    state.counters["cpu_percent_per_call_end"] = percentPerEnd;
    // audio still flowing at every end while measured (decoded packets per second)
    state.counters["fewest_decoded_per_s"] = double(fewestDecoded) * 1000.0 / measureMs;
    state.counters["rss_mb"] = busy.residentMb;
    state.counters["rss_added_mb"] = busy.residentMb - idle.residentMb;
    state.counters["threads_added"] = busy.threads - idle.threads;
    for (const auto &call : calls) {
        if (call)
            call->terminate();
    }
    waitFor([&] { return rig.callee->calls().isEmpty(); }, 5000);
}

// Five calls at once, and one call alone. Arguments: the engine (0 webrtcbin, 1 ours), the Opus
// packet time both ends ask for, the audio (0 a tone and a discarding sink inside the engine,
// 1 the sound server's default microphone and speaker) and the microphone's processing (echo
// cancellation, noise suppression, gain control: 1 on, as the app ships, 0 off as with
// QV_MEDIA_VOICE_PROCESSING=0).
void BM_SipFiveCallsCpu(benchmark::State &state)
{
    measureCalls(
        state, Engine(state.range(0)), int(state.range(1)), state.range(2) == 0, 5, state.range(3) != 0);
}
BENCHMARK(BM_SipFiveCallsCpu)
    ->ArgNames({ "engine", "ptime", "audio", "processing" })
    ->ArgsProduct({ { int(Engine::webrtcbin), int(Engine::native) }, { 20, 40 }, { 0, 1 }, { 1, 0 } })
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_SipOneCallCpu(benchmark::State &state)
{
    measureCalls(
        state, Engine(state.range(0)), int(state.range(1)), state.range(2) == 0, 1, state.range(3) != 0);
}
BENCHMARK(BM_SipOneCallCpu)
    ->ArgNames({ "engine", "ptime", "audio", "processing" })
    ->ArgsProduct({ { int(Engine::webrtcbin), int(Engine::native) }, { 20, 40 }, { 0, 1 }, { 1, 0 } })
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// How the cost grows with the calls: 1, 3 and 5 at once, 40 ms packets, test audio.
void BM_SipCallsCost(benchmark::State &state)
{
    measureCalls(state, Engine(state.range(0)), 40, true, int(state.range(1)));
}
BENCHMARK(BM_SipCallsCost)
    ->ArgNames({ "engine", "calls" })
    ->ArgsProduct({ { int(Engine::webrtcbin), int(Engine::native) }, { 1, 3, 5 } })
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// What 200 calls one after another leave behind: resident memory and threads after them,
// against after the first ten (which load the libraries and start the shared threads).
void BM_SipTwoHundredCalls(benchmark::State &state)
{
    CallSetupRig rig;
    if (!rig.start(Engine(state.range(0)))) {
        state.SkipWithError(("kamailio or registration failed: " + rig.server.error().toStdString()).c_str());
        return;
    }
    auto oneCall = [&] {
        QPointer<qv::SipCall> call = rig.caller->call(QStringLiteral("benchcallee"), {});
        const bool up = waitFor(
            [&] {
                const auto incoming = rig.callee->calls();
                return call && call->sessionState() == qv::SipSessionState::confirmed && !incoming.isEmpty()
                    && decodedOf(call->media()).value_or(0) > 0
                    && decodedOf(incoming.first()->media()).value_or(0) > 0;
            },
            10000);
        if (call)
            call->terminate();
        return up
            && waitFor([&] { return rig.callee->calls().isEmpty() && rig.caller->calls().isEmpty(); }, 10000);
    };
    for (int i = 0; i < 10; ++i) {
        if (!oneCall()) {
            state.SkipWithError("a call failed");
            return;
        }
    }
    waitFor(mediaReleased, 5000);
    runFor(500);
    const Footprint before = Footprint::now();
    int calls = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (calls = 0; calls < 200; ++calls) {
            if (!oneCall()) {
                state.SkipWithError("a call failed");
                return;
            }
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    waitFor(mediaReleased, 5000);
    runFor(500);
    const Footprint after = Footprint::now();
    state.counters["rss_before_mb"] = before.residentMb;
    state.counters["rss_after_mb"] = after.residentMb;
    state.counters["threads_before"] = before.threads;
    state.counters["threads_after"] = after.threads;
}
BENCHMARK(BM_SipTwoHundredCalls)
    ->ArgName("engine")
    ->Arg(int(Engine::webrtcbin))
    ->Arg(int(Engine::native))
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
