#include "media/gst_media_engine.h"
#include "media/gst_media_session.h"
#include "media/native/audio_coding.h"
#include "media/native/native_media_engine.h"
#include "media/native/native_media_session.h"
#include "media/native/rtp_packet.h"
#include "media/native/srtp_session.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <QDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <numbers>
#include <vector>

namespace {

using namespace qv;

GstMediaEngine::Config benchConfig()
{
    GstMediaEngine::Config config;
    config.loopbackOnly = true;
    config.testAudio = true;
    return config;
}

// Spins the event loop until `done` or the time is up (a benchmark has no other loop).
template<class F> bool spinUntil(F done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

QCoro::Task<> negotiate(GstMediaSession &caller, GstMediaSession &callee, bool &done)
{
    const QString offer = co_await caller.createOffer(MediaDirection::sendrecv);
    const QString answer = co_await callee.createAnswer(offer);
    co_await caller.setRemoteAnswer(answer);
    done = true;
}

struct Call
{
    std::unique_ptr<GstMediaSession> caller;
    std::unique_ptr<GstMediaSession> callee;
};

bool connectCall(GstMediaEngine &engine, Call &call)
{
    call.caller = engine.createGstSession({});
    call.callee = engine.createGstSession({});
    bool negotiated = false;
    auto task = negotiate(*call.caller, *call.callee, negotiated);
    return spinUntil([&] { return negotiated; }, 10000);
}

// Lets the calls run for a while without polling (polling would count as their CPU time).
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double processCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

int entriesOf(const char *folder)
{
    return int(QDir(QString::fromLatin1(folder))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                   .size());
}

} // namespace

// One call's life, both ends in this process: set-up from the offer to decoded audio at both
// ends, teardown from close() to both pipelines finalised. Also what each call leaves behind.
static void BM_MediaCallSetupAndTeardown(benchmark::State &state)
{
    GstMediaEngine engine(benchConfig());
    {
        Call warmUp; // plug-ins loaded, shared threads started
        if (!connectCall(engine, warmUp)) {
            state.SkipWithError("the call did not connect");
            return;
        }
    }
    spinUntil([] { return GstMediaSession::livePipelines() == 0; }, 5000);
    const int threadsBefore = entriesOf("/proc/self/task");
    const int fdsBefore = entriesOf("/proc/self/fd");
    double setupMs = 0;
    double teardownMs = 0;
    int calls = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        Call call;
        if (!connectCall(engine, call)
            || !spinUntil(
                [&] { return call.caller->decodedBuffers() > 0 && call.callee->decodedBuffers() > 0; },
                10000)) {
            state.SkipWithError("the call did not connect");
            return;
        }
        const qint64 setupNs = clock.nsecsElapsed();
        clock.restart();
        call.caller->close();
        call.callee->close();
        call = {};
        if (!spinUntil([] { return GstMediaSession::livePipelines() == 0; }, 5000)) {
            state.SkipWithError("a pipeline outlived its call");
            return;
        }
        const qint64 teardownNs = clock.nsecsElapsed();
        state.SetIterationTime(double(setupNs + teardownNs) / 1e9);
        setupMs += double(setupNs) / 1e6;
        teardownMs += double(teardownNs) / 1e6;
        ++calls;
    }
    state.counters["setup_ms"] = setupMs / qMax(1, calls);
    state.counters["teardown_ms"] = teardownMs / qMax(1, calls);
    // after all the calls (a few idle GLib pool threads stay; they do not grow with calls)
    state.counters["threads_left"] = entriesOf("/proc/self/task") - threadsBefore;
    state.counters["fds_left"] = entriesOf("/proc/self/fd") - fdsBefore;
}
BENCHMARK(BM_MediaCallSetupAndTeardown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// From the offer to the first decoded audio buffer at the far end, both peers on 127.0.0.1.
static void BM_MediaSetupToFirstAudio(benchmark::State &state)
{
    GstMediaEngine engine(benchConfig());
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Call call;
        if (!connectCall(engine, call)
            || !spinUntil([&] { return call.callee->decodedBuffers() > 0; }, 10000)) {
            state.SkipWithError("the call did not connect");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        call.caller->close();
        call.callee->close();
    }
}
BENCHMARK(BM_MediaSetupToFirstAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Five calls at once (both ends of each in this process): CPU share of one core per call.
static void BM_MediaCpuFiveCalls(benchmark::State &state)
{
    GstMediaEngine engine(benchConfig());
    std::vector<Call> calls(5);
    for (Call &call : calls) {
        if (!connectCall(engine, call)) {
            state.SkipWithError("a call did not connect");
            return;
        }
    }
    runFor(1000); // let every stream settle
    double cpuPerCall = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runFor(3000);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        cpuPerCall = (processCpuSeconds() - cpuBefore) / seconds / double(calls.size()) * 100.0;
    }
    state.counters["cpu_pct_per_call"] = cpuPerCall;
    state.counters["cpu_pct_per_call_end"] = cpuPerCall / 2;
    quint64 decoded = 0;
    for (const Call &call : calls)
        decoded += call.callee->decodedBuffers();
    state.counters["decoded_buffers"] = double(decoded);
}
BENCHMARK(BM_MediaCpuFiveCalls)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- the engine of our own ----------------------------------------------------------------

namespace {

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Two UDP sockets on 127.0.0.1, the first connected to the second.
struct UdpPair
{
    int from = -1;
    int to = -1;

    UdpPair()
    {
        from = socket(AF_INET, SOCK_DGRAM, 0);
        to = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(to, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(to, reinterpret_cast<sockaddr *>(&address), &length);
        ::connect(from, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    ~UdpPair()
    {
        close(from);
        close(to);
    }
};

} // namespace

// The floor of one call end's CPU: per packet time, one frame encoded and one decoded (Opus at
// 48 kbit/s, or G.711), one packet protected with SRTP (AES-CM, HMAC-SHA1 80) and sent over UDP
// on loopback, one received and checked. Nothing a softphone can leave out. Arguments: the codec
// (0 Opus, 1 PCMU) and the packet time in ms.
static void BM_MediaCallEndFloor(benchmark::State &state)
{
    using namespace qv::native;
    const auto kind = state.range(0) == 0 ? AudioCodecKind::opus : AudioCodecKind::pcmu;
    const int frameMs = int(state.range(1));
    const int rate = AudioCodec::standard(kind).clockRate();
    const int frame = frameMs * rate / 1000;
    auto encoder = makeAudioEncoder(kind);
    auto decoder = makeAudioDecoder(kind);
    std::vector<std::uint8_t> keyA(30, 1);
    std::vector<std::uint8_t> keyB(30, 2);
    SrtpSession sender;
    SrtpSession receiver;
    sender.start({ SrtpProfile::aes128CmSha1_80, keyA, keyB });
    receiver.start({ SrtpProfile::aes128CmSha1_80, keyB, keyA });
    UdpPair udp;
    // a second of a 400 Hz tone, cut into frames
    std::vector<std::int16_t> tone(static_cast<std::size_t>(rate));
    for (int i = 0; i < rate; ++i)
        tone[std::size_t(i)] = std::int16_t(9800 * std::sin(2 * std::numbers::pi * 400 * i / rate));
    std::vector<std::int16_t> decoded(5760);
    std::uint8_t packet[kMaxPacketSize];
    std::uint8_t arrived[kMaxPacketSize];
    RtpHeader header;
    header.payloadType = 111;
    header.ssrc = 0xabcdef;
    int offset = 0;
    const double cpuBefore = threadCpuSeconds();
    for (auto _ : state) {
        const int size = encoder->encode(tone.data() + offset, frame, packet + kRtpHeaderSize, 1200);
        offset = (offset + frame) % (rate - frame);
        writeRtpHeader(packet, header);
        ++header.sequence;
        header.timestamp += std::uint32_t(frame);
        std::size_t length = kRtpHeaderSize + std::size_t(size);
        sender.protectRtp(packet, length);
        send(udp.from, packet, length, 0);
        const ssize_t got = recv(udp.to, arrived, sizeof arrived, 0);
        std::size_t received = std::size_t(std::max<ssize_t>(0, got));
        if (!receiver.unprotectRtp(arrived, received)) {
            state.SkipWithError("SRTP refused its own packet");
            return;
        }
        benchmark::DoNotOptimize(decoder->decode(
            arrived + kRtpHeaderSize, received - kRtpHeaderSize, decoded.data(), int(decoded.size())));
    }
    const double perFrame = (threadCpuSeconds() - cpuBefore) / double(state.iterations());
    state.counters["cpu_us_per_frame"] = perFrame * 1e6;
    state.counters["cpu_percent_per_call_end"] = 100.0 * perFrame / (frameMs / 1000.0);
}
BENCHMARK(BM_MediaCallEndFloor)
    ->ArgNames({ "codec", "ptime" })
    ->Args({ 0, 20 })
    ->Args({ 0, 40 })
    ->Args({ 1, 20 });

// Five calls of the engine of our own at once, both ends in this process, no signalling: CPU
// per call end. The argument is the Opus packet time both ends ask for.
static void BM_MediaNativeCpuFiveCalls(benchmark::State &state)
{
    NativeMediaEngine::Config config;
    config.loopbackOnly = true;
    config.testAudio = true;
    config.opusPacketMs = int(state.range(0));
    NativeMediaEngine engine(config);
    struct NativeCall
    {
        std::unique_ptr<NativeMediaSession> caller;
        std::unique_ptr<NativeMediaSession> callee;
    };
    std::vector<NativeCall> calls(5);
    for (NativeCall &call : calls) {
        call.caller = engine.createNativeSession({});
        call.callee = engine.createNativeSession({});
        bool done = false;
        auto connect = [](NativeMediaSession &a, NativeMediaSession &b, bool &finished) -> QCoro::Task<> {
            const QString offer = co_await a.createOffer(MediaDirection::sendrecv);
            const QString answer = co_await b.createAnswer(offer);
            co_await a.setRemoteAnswer(answer);
            finished = true;
        };
        auto task = connect(*call.caller, *call.callee, done);
        if (!spinUntil([&] { return done; }, 10000)
            || !spinUntil(
                [&] { return call.caller->decodedBuffers() > 0 && call.callee->decodedBuffers() > 0; },
                10000)) {
            state.SkipWithError("a call did not connect");
            return;
        }
    }
    runFor(3000); // settled, as the side-by-side harness measures
    double percent = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runFor(10000);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        percent = (processCpuSeconds() - cpuBefore) / seconds / double(2 * calls.size()) * 100.0;
        state.SetIterationTime(seconds);
    }
    state.counters["cpu_percent_per_call_end"] = percent;
    quint64 heard = 0;
    for (const NativeCall &call : calls)
        heard += call.callee->soundFrames();
    state.counters["sound_frames"] = double(heard);
}
BENCHMARK(BM_MediaNativeCpuFiveCalls)
    ->Arg(20)
    ->Arg(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
