#include "media/gst_media_engine.h"
#include "media/gst_media_session.h"
#include "media/native/audio_coding.h"
#include "media/native/audio_resampler.h"
#include "media/native/native_media_engine.h"
#include "media/native/native_media_session.h"
#include "media/native/rtp_packet.h"
#include "media/native/srtp_session.h"
#include "media/native/voice_processing.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <QDir>

#include <opus/opus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>
#include <random>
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
        (void)bind(to, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(to, reinterpret_cast<sockaddr *>(&address), &length);
        (void)::connect(from, reinterpret_cast<sockaddr *>(&address), sizeof address);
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

// ---- the encoder's settings: cost and what is left of the voice ----------------------------

namespace {

// Syllables of a glottal-pulse-like harmonic sound with a moving pitch and two formants between
// pauses (48 kHz unless told): as bench/netcall's test sound, speech enough for Opus to code it
// as voice. Its harmonics stay below 4 kHz: at 16 kHz it is the same sound.
std::vector<std::int16_t> voiceLike(double seconds, unsigned seed, int rate = 48000)
{
    std::mt19937 random(seed);
    const auto uniform
        = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    std::vector<double> sound(std::size_t(seconds * rate));
    std::size_t at = 0;
    while (at < sound.size()) {
        at += std::size_t(uniform(0.03, 0.3) * rate);
        const auto length = std::size_t(uniform(0.08, 0.35) * rate);
        if (at + length > sound.size())
            break;
        const double pitch = uniform(95, 230);
        const double glide = uniform(-0.25, 0.25);
        const double formant1 = uniform(300, 900);
        const double formant2 = uniform(900, 2500);
        std::vector<double> phase(length);
        double running = 0;
        for (std::size_t i = 0; i < length; ++i) {
            running += 2 * std::numbers::pi * pitch * (1 + glide * double(i) / double(length - 1)) / rate;
            phase[i] = running;
        }
        const double highest = std::max(pitch, pitch * (1 + glide));
        const double mean = pitch * (1 + glide / 2);
        std::vector<double> syllable(length);
        for (int h = 1; h < int(4000 / highest); ++h) {
            const double f = h * mean;
            const double gain = std::exp(-std::pow((f - formant1) / 250, 2))
                + 0.6 * std::exp(-std::pow((f - formant2) / 350, 2)) + 0.08;
            const double offset = uniform(0, 2 * std::numbers::pi);
            for (std::size_t i = 0; i < length; ++i)
                syllable[i] += gain / std::sqrt(double(h)) * std::sin(h * phase[i] + offset);
        }
        double peak = 1e-9;
        for (double v : syllable)
            peak = std::max(peak, std::fabs(v));
        const double level = uniform(0.3, 0.8);
        const double end = double(length - 1) / rate;
        for (std::size_t i = 0; i < length; ++i) {
            const double t = double(i) / rate;
            const double envelope = std::min(1.0, std::min(t / 0.02, (end - t) / 0.03));
            sound[at + i] = syllable[i] * envelope / peak * level;
        }
        at += length;
    }
    std::vector<std::int16_t> pcm(sound.size());
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = std::int16_t(sound[i] * 12000);
    return pcm;
}

// Of the voice's 5 ms pieces with sound in them, the share that comes out of the decoder with a
// normalised correlation of 0.9 or more within the codec's delay (bench/netcall's "intact").
double intactShare(const std::vector<std::int16_t> &said, const std::vector<std::int16_t> &heard, int delay)
{
    constexpr int piece = 240;
    int intact = 0;
    int total = 0;
    for (std::size_t start = 0; start + piece + 2 * std::size_t(delay) < said.size(); start += piece) {
        double energy = 0;
        for (int i = 0; i < piece; ++i)
            energy += double(said[start + std::size_t(i)]) * said[start + std::size_t(i)];
        if (std::sqrt(energy / piece) < 500)
            continue;
        double best = -1;
        for (int lag = 0; lag <= 2 * delay; ++lag) {
            double dot = 0;
            double power = 0;
            for (int i = 0; i < piece; ++i) {
                const double out = heard[start + std::size_t(lag + i)];
                dot += said[start + std::size_t(i)] * out;
                power += out * out;
            }
            best = std::max(best, dot / std::sqrt(std::max(energy * power, 1e-9)));
        }
        ++total;
        intact += best >= 0.9 ? 1 : 0;
    }
    return total > 0 ? double(intact) / total : 0;
}

} // namespace

// Opus at the calls' 48 kbit/s, mono, no DTX, FEC allowed, on 20 s of voice-like sound:
// encoder and decoder CPU per frame, and what is left of the voice (intact 5 ms pieces as
// bench/netcall counts them, and the waveform's signal-to-noise ratio after the codec's
// delay). Arguments: the packet time, the signal the encoder is told (0 auto, 1 voice, 2 music;
// 3 the calls' own encoder, AudioEncoder, which picks it), the complexity (10 is libopus's
// default) and the expected loss in percent that sets the FEC's share.
static void BM_OpusEncoderSettings(benchmark::State &state)
{
    const int frame = int(state.range(0)) * 48;
    const int signal = int(state.range(1));
    const int complexity = int(state.range(2));
    const int loss = int(state.range(3));
    const std::vector<std::int16_t> voice = voiceLike(20, 7);
    std::vector<std::int16_t> heard(voice.size());
    std::uint8_t packet[1500];
    double encodeSeconds = 0;
    double decodeSeconds = 0;
    long frames = 0;
    long bytes = 0;
    int delay = 312;
    long hybridFrames = 0;
    for (auto _ : state) {
        int error = OPUS_OK;
        OpusEncoder *raw = nullptr;
        std::unique_ptr<qv::native::AudioEncoder> shipped;
        if (signal == 3) {
            shipped = qv::native::makeAudioEncoder(AudioCodecKind::opus);
            shipped->setRedundancy(true, loss);
        } else {
            raw = opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, &error);
            opus_encoder_ctl(raw, OPUS_SET_BITRATE(qv::native::kOpusBitrate));
            opus_encoder_ctl(raw, OPUS_SET_DTX(0));
            opus_encoder_ctl(raw, OPUS_SET_COMPLEXITY(complexity));
            opus_encoder_ctl(raw,
                OPUS_SET_SIGNAL(signal == 1 ? OPUS_SIGNAL_VOICE
                        : signal == 2       ? OPUS_SIGNAL_MUSIC
                                            : OPUS_AUTO));
            opus_encoder_ctl(raw, OPUS_SET_INBAND_FEC(1));
            opus_encoder_ctl(raw, OPUS_SET_PACKET_LOSS_PERC(loss));
            opus_encoder_ctl(raw, OPUS_GET_LOOKAHEAD(&delay));
        }
        OpusDecoder *decoder = opus_decoder_create(48000, 1, &error);
        for (std::size_t at = 0; at + std::size_t(frame) <= voice.size(); at += std::size_t(frame)) {
            const double start = threadCpuSeconds();
            const int size = raw ? opus_encode(raw, voice.data() + at, frame, packet, sizeof packet)
                                 : shipped->encode(voice.data() + at, frame, packet, sizeof packet);
            const double encoded = threadCpuSeconds();
            benchmark::DoNotOptimize(opus_decode(decoder, packet, size, heard.data() + at, frame, 0));
            decodeSeconds += threadCpuSeconds() - encoded;
            encodeSeconds += encoded - start;
            ++frames;
            bytes += size;
            hybridFrames += size > 0 && (packet[0] >> 3) < 16 ? 1 : 0;
        }
        if (raw)
            opus_encoder_destroy(raw);
        opus_decoder_destroy(decoder);
    }
    double said = 0;
    double noise = 0;
    for (std::size_t i = 0; i + std::size_t(delay) < voice.size(); ++i) {
        const double difference = double(voice[i]) - heard[i + std::size_t(delay)];
        said += double(voice[i]) * voice[i];
        noise += difference * difference;
    }
    state.counters["encode_us_per_frame"] = encodeSeconds / double(frames) * 1e6;
    state.counters["decode_us_per_frame"] = decodeSeconds / double(frames) * 1e6;
    state.counters["encode_cpu_percent"] = 100.0 * encodeSeconds / double(frames) / (frame / 48000.0);
    state.counters["kbit_per_s"] = double(bytes) * 8 / (double(frames) * frame / 48000.0) / 1000;
    state.counters["speech_layer_percent"] = 100.0 * double(hybridFrames) / double(frames);
    state.counters["intact_percent"] = 100.0 * intactShare(voice, heard, delay);
    state.counters["snr_db"] = 10 * std::log10(said / std::max(noise, 1.0));
}
BENCHMARK(BM_OpusEncoderSettings)
    ->ArgNames({ "ptime", "signal", "complexity", "loss" })
    ->ArgsProduct({ { 20, 40 }, { 0, 1, 2 }, { 10, 5 }, { 0, 5 } })
    ->Args({ 20, 3, 10, 0 })
    ->Args({ 20, 3, 10, 5 })
    ->Args({ 40, 3, 10, 0 })
    ->Args({ 40, 3, 10, 5 })
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// ---- the microphone's voice processing ------------------------------------------------------

// One call end's voice processing (VoiceProcessing: WebRTC's audio processing module with echo
// cancellation, noise suppression, adaptive digital gain and high-pass) on 20 s of voice-like
// sound in 10 ms pieces, as the sound server hands them: each piece the speaker is handed goes
// to played(), then the microphone's piece, which hears it 110 ms later at -6 dB beside its
// own user's voice at -12 dB (double talk now and then), to processCaptured() with 60 ms of
// streams' delay. No devices named (no module kept between calls). CPU of this thread per call
// end (% of one core) and per piece. Arguments: the call's rate (48000: Opus, 16000: G.722)
// and echo cancellation (1 on; 0 off, as with a sink's monitor for a microphone: the speaker's
// audio is handed all the same).
static void BM_VoiceProcessing(benchmark::State &state)
{
    const int rate = int(state.range(0));
    const bool cancelling = state.range(1) != 0;
    const int piece = rate / 100;
    constexpr double seconds = 20;
    const std::vector<std::int16_t> far = voiceLike(seconds, 7, rate);
    const std::vector<std::int16_t> voice = voiceLike(seconds, 11, rate);
    std::vector<std::int16_t> heard(far.size());
    const auto echoDelay = static_cast<std::size_t>(rate) / 1000 * 110;
    for (std::size_t i = 0; i < heard.size(); ++i)
        heard[i] = std::int16_t((i >= echoDelay ? far[i - echoDelay] / 2 : 0) + voice[i] / 4);
    std::vector<std::int16_t> captured(static_cast<std::size_t>(piece));
    double cpuSeconds = 0;
    long pieces = 0;
    for (auto _ : state) {
        qv::native::VoiceProcessing processing(rate);
        processing.setEchoCancellation(cancelling);
        const double before = threadCpuSeconds();
        for (std::size_t at = 0; at + std::size_t(piece) <= far.size(); at += std::size_t(piece)) {
            processing.played(far.data() + at, piece);
            std::copy_n(heard.data() + at, piece, captured.data());
            processing.processCaptured(captured.data(), piece, 60);
            benchmark::DoNotOptimize(captured.data());
            ++pieces;
        }
        cpuSeconds += threadCpuSeconds() - before;
    }
    state.counters["cpu_percent_per_call_end"] = 100.0 * cpuSeconds / (double(pieces) / 100.0);
    state.counters["us_per_piece"] = cpuSeconds / double(pieces) * 1e6;
}
BENCHMARK(BM_VoiceProcessing)
    ->ArgNames({ "rate", "echo" })
    ->ArgsProduct({ { 48000, 16000 }, { 1, 0 } })
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The resampler the voice processing of a call at 48 kHz stands on, alone: one 10 ms piece of
// voice-like sound (20 s of it, piece after piece) from 48 to 32 kHz or back, CPU of this
// thread per piece. A call end resamples three pieces each 10 ms: the microphone's down and
// back up, the speaker's down. Argument: the rate it comes from.
static void BM_AudioResampler(benchmark::State &state)
{
    const int from = int(state.range(0));
    const int to = from == 48000 ? 32000 : 48000;
    const int piece = from / 100;
    const std::vector<std::int16_t> voice = voiceLike(20, 7, from);
    std::vector<std::int16_t> out(static_cast<std::size_t>(to / 100));
    double cpuSeconds = 0;
    long pieces = 0;
    for (auto _ : state) {
        qv::native::AudioResampler resampler(from, to);
        const double before = threadCpuSeconds();
        for (std::size_t at = 0; at + std::size_t(piece) <= voice.size(); at += std::size_t(piece)) {
            benchmark::DoNotOptimize(resampler.process(voice.data() + at, piece, out.data()));
            ++pieces;
        }
        cpuSeconds += threadCpuSeconds() - before;
    }
    state.counters["us_per_piece"] = cpuSeconds / double(pieces) * 1e6;
    state.counters["cpu_percent"] = 100.0 * cpuSeconds / (double(pieces) / 100.0);
}
BENCHMARK(BM_AudioResampler)
    ->ArgName("from")
    ->Arg(48000)
    ->Arg(32000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
