#include "media/native/voice_processing.h"

#include "media/native/audio_resampler.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace qv::native {

namespace {

constexpr int kPiecesPerSecond = 100; // the module works on 10 ms
// At 48 kHz the module splits the sound into three bands for its work, and that split (a long
// filter bank) costs as much as all the rest of it; at 32 kHz it splits into two, far more
// cheaply. A call at 48 kHz has its microphone and the speaker's audio resampled to 32 kHz for
// the module and back (newer versions of the module do the same on their own): voice loses
// nothing below 14 kHz, and the call nothing the far end's ear would miss.
constexpr int kFullRate = 48000;
constexpr int kModuleRateForFull = 32000;
constexpr int kMaxDelayMs = 500; // what the module takes
constexpr int kKeptMs = 1000; // played audio kept for a microphone that lags behind
// How far past the microphone's moment the reference is given, with that delay told: the
// module expects its far end somewhat ahead, as a sound card's buffer leaves it (measured
// with a 50 ms echo path: 45-59 dB of echo return loss against 47-51 dB given exactly in step).
constexpr int kLeadMs = 40;

// How long a fresh module's captured pieces are held back where they may be echo: until it has
// heard this much of the far end. It passes the first 50-100 ms of echo it hears at -10 dB or so
// (18-37 dB of echo return loss over the first second, with 20-80 ms of delay in the room), and
// cancels from then on; a second's margin keeps 45 dB and more over that first second.
constexpr int kLearningMs = 1000;
// The same for a module taken up from the last call on the same devices: it knows the room, but
// it too passes some echo at the far end's first words after a silence (45-60 dB below it over
// 100-250 ms), which this much holding back covers.
constexpr int kRelearningMs = 300;
// The speaker's pieces whose echo a captured piece may hold: what was given to the module over
// the last while, past the lead and the room's own delay (which nobody reports).
constexpr int kEchoWindowMs = 300;
// A piece of the far end quieter than this (mean square; about -61 dB of full scale) is silence,
// or a codec's comfort noise: its echo is nothing to hold back, and nothing to learn from.
constexpr double kFarActiveLevel = 30.0 * 30.0;

double meanSquare(const std::int16_t *pcm, int samples)
{
    double sum = 0;
    for (int i = 0; i < samples; ++i)
        sum += double(pcm[i]) * pcm[i];
    return samples > 0 ? sum / samples : 0;
}

// Devices whose modules are kept: a few pairs at most (an agent switches headsets now and then).
constexpr std::size_t kKeptModules = 4;

// How close a call's delay must be to the one a kept module learned with for it to be taken up:
// the module lines the speaker's audio up with the microphone where it had found them, and a
// call whose streams hold another amount (another packet time) was cancelled worse from a
// module set for the other than from a fresh one.
constexpr int kSameDelayMs = 10;

struct KeptModule
{
    std::string key;
    int delayMs = 0; ///< what the streams reported in its last call
    bool learned = false; ///< it had heard enough of the far end to cancel from its first words
    std::unique_ptr<webrtc::AudioProcessing> module;
};

// The module of the last call on each pair of devices and rate, most recent last.
struct KeptModules
{
    std::mutex lock;
    std::vector<KeptModule> modules;
};

KeptModules &keptModules()
{
    static KeptModules kept;
    return kept;
}

// `rate` is the call's, not the module's: a call at 48 kHz gives its module both streams
// resampled (and so delayed alike), one at 32 kHz not, and neither suits the other.
std::string keyOf(const std::string &devices, int rate)
{
    return devices + '\n' + std::to_string(rate);
}

} // namespace

VoiceProcessing::VoiceProcessing(int rate, std::string devices)
    : m_devices(std::move(devices))
    , m_piece(std::make_unique<webrtc::AudioFrame>())
    , m_rate(rate)
    , m_moduleRate(rate == kFullRate ? kModuleRateForFull : rate)
    , m_pieceSamples(rate / kPiecesPerSecond)
    , m_learningMs(kLearningMs)
{
    m_piece->num_channels_ = 1;
    m_piece->sample_rate_hz_ = m_moduleRate;
    m_piece->samples_per_channel_ = std::size_t(m_moduleRate / kPiecesPerSecond);
    webrtc::Config config;
    // The long filter covers a speaker some way from the microphone and the echo path's own
    // delay (110 ms more than the streams report still, 140 no longer), which the short one
    // misses. The module's own search for the delay stays off: it found nothing the long filter
    // did not (with 110 ms nobody reports it cancelled 14-32 dB, 88-90 without), and now and
    // then it moved the speaker's audio mid-call on the strength of a syllable that sounded
    // like another, letting 100-150 ms of echo through nearly whole; the streams' own
    // latencies, which the speaker's audio is fed by, hold to the millisecond.
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(false));
    // Gain is set on the samples: the microphone's own volume stays the user's.
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    std::unique_ptr<webrtc::AudioProcessing> module(webrtc::AudioProcessing::Create(config));
    if (!module)
        return;
    const webrtc::StreamConfig stream(m_moduleRate, 1);
    const webrtc::ProcessingConfig streams { { stream, stream, stream, stream } };
    if (module->Initialize(streams) != webrtc::AudioProcessing::kNoError)
        return;
    module->high_pass_filter()->Enable(true);
    module->echo_cancellation()->enable_drift_compensation(false);
    // The strong suppression: with the moderate one the echo the filter had not yet learned (its
    // first seconds, a changed room) came back 20-40 dB down, not 45 and more.
    module->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
    module->echo_cancellation()->Enable(true);
    module->noise_suppression()->set_level(webrtc::NoiseSuppression::kModerate);
    module->noise_suppression()->Enable(true);
    module->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
    module->gain_control()->Enable(true);
    m_module = std::move(module);
    if (m_moduleRate != m_rate) {
        m_captureDown = std::make_unique<AudioResampler>(m_rate, m_moduleRate);
        m_captureUp = std::make_unique<AudioResampler>(m_moduleRate, m_rate);
        m_referenceDown = std::make_unique<AudioResampler>(m_rate, m_moduleRate);
    }
}

VoiceProcessing::~VoiceProcessing()
{
    if (!m_module || m_devices.empty() || m_startDelayMs < 0)
        return; // nothing learned
    KeptModules &kept = keptModules();
    const std::string key = keyOf(m_devices, m_rate);
    std::lock_guard guard(kept.lock);
    // (two calls at once on the same devices: the one that ends last is kept)
    std::erase_if(kept.modules, [&](const KeptModule &entry) { return entry.key == key; });
    if (kept.modules.size() >= kKeptModules)
        kept.modules.erase(kept.modules.begin());
    // (a module that had learned stays so through a call where the far end said nothing)
    const bool learned = m_heardMs >= m_learningMs || m_learningMs == kRelearningMs;
    kept.modules.push_back({ key, m_lastDelayMs, learned, std::move(m_module) });
}

void VoiceProcessing::start(int delayMs)
{
    // The module lines the speaker's audio up with the microphone where it finds them at its
    // first captured piece, and keeps to that: started from a delay the streams no longer
    // report, it looks for the echo where it is not (a playback stream reports hundreds of
    // milliseconds at its start, as it fills, and comes down to its own latency within a
    // second). Until it has heard the far end it has learned nothing, and starts again from the
    // delay of the moment (or takes up the module a call on the same devices left at that delay).
    if (m_startDelayMs >= 0) {
        m_module->Initialize();
        m_farLevels.clear();
    }
    m_startDelayMs = delayMs;
    if (!m_devices.empty())
        takeUpKept(delayMs);
}

void VoiceProcessing::takeUpKept(int delayMs)
{
    // A call's first second of echo is what the canceller has not learned yet; the same room's
    // echo path, noise and level are known from the last call on these devices, when its
    // streams held as much as this call's do.
    KeptModules &kept = keptModules();
    const std::string key = keyOf(m_devices, m_rate);
    std::lock_guard guard(kept.lock);
    for (auto it = kept.modules.begin(); it != kept.modules.end(); ++it) {
        if (it->key != key)
            continue;
        if (std::abs(it->delayMs - delayMs) <= kSameDelayMs) {
            it->module->echo_cancellation()->Enable(m_cancelling);
            m_module = std::move(it->module);
            m_keptUp = true;
            if (it->learned)
                m_learningMs = kRelearningMs;
            kept.modules.erase(it);
        }
        return;
    }
}

bool isEchoCancellingSource(const std::string &source, const std::string &module)
{
    for (const char *mark : { "echo-cancel", "echo_cancel", "echocancel" }) {
        if (source.find(mark) != std::string::npos || module.find(mark) != std::string::npos)
            return true;
    }
    return false;
}

void VoiceProcessing::setEchoCancellation(bool on)
{
    if (!m_module || on == m_cancelling)
        return;
    m_cancelling = on;
    m_module->echo_cancellation()->Enable(on);
    if (!on) {
        // nothing of the speaker's audio is kept from here on (played()): what was is dropped
        m_reference.clear();
        m_reference.shrink_to_fit();
        m_fed = m_handed;
        if (m_referenceDown)
            m_referenceDown->reset(); // (from silence, when it starts again)
        m_holdGain = 1; // (nothing is held back without it: the pieces pass whole)
        return;
    }
    // The module's canceller starts afresh when it is turned on again: its first second of the
    // far end's voice is held back as a fresh call's is, and the reference starts with what the
    // speaker is handed from now on (m_fed is where it was left, with m_handed).
    m_heardMs = 0;
    m_learningMs = kLearningMs;
    m_farLevels.clear();
}

void VoiceProcessing::played(const std::int16_t *pcm, int samples)
{
    // Without echo cancellation the speaker's audio is nobody's reference: it is neither kept
    // nor given to the module. The gain control, which listens to the far end too (not to raise
    // the microphone while it is only echo), then does not know when it talks: with a sink's
    // monitor for a microphone, the one case, there is no echo to mistake for the user.
    if (!m_module || !m_cancelling || samples <= 0)
        return;
    m_reference.insert(m_reference.end(), pcm, pcm + samples);
    m_handed += samples;
    // a microphone that stopped must not let the speaker's audio pile up
    const std::size_t kept = std::size_t(m_rate) * kKeptMs / 1000;
    if (m_reference.size() > kept) {
        const std::size_t drop
            = (m_reference.size() - kept) / std::size_t(m_pieceSamples) * std::size_t(m_pieceSamples);
        m_reference.erase(m_reference.begin(), m_reference.begin() + long(drop));
        m_fed += std::int64_t(drop);
    }
}

void VoiceProcessing::feedReference(std::int64_t until)
{
    const std::size_t piece = std::size_t(m_pieceSamples);
    std::size_t at = 0;
    while (m_fed < until && m_reference.size() - at >= piece) {
        const std::int16_t *played = m_reference.data() + at;
        if (m_referenceDown)
            m_referenceDown->process(played, m_pieceSamples, m_piece->data_);
        else
            std::memcpy(m_piece->data_, played, piece * sizeof(std::int16_t));
        if (m_heardMs < m_learningMs) {
            if (m_farLevels.size() >= std::size_t(kEchoWindowMs * kPiecesPerSecond / 1000))
                m_farLevels.erase(m_farLevels.begin());
            m_farLevels.push_back(meanSquare(played, m_pieceSamples));
        }
        m_module->ProcessReverseStream(m_piece.get());
        at += piece;
        m_fed += std::int64_t(piece);
    }
    m_reference.erase(m_reference.begin(), m_reference.begin() + long(at));
}

double VoiceProcessing::recentFarLevel() const
{
    double level = 0;
    for (const double piece : m_farLevels)
        level = std::max(level, piece);
    return level;
}

void VoiceProcessing::holdBackUnlearned(std::int16_t *piece, double nearLevel)
{
    double gain = 1; // (once learned, back to it from where the last piece ended)
    const double far = m_heardMs < m_learningMs ? recentFarLevel() : 0;
    if (far >= kFarActiveLevel) {
        m_heardMs += 1000 / kPiecesPerSecond;
        // Echo is at most as loud as what the speaker played (a laptop's speakers beside its
        // microphone come close): anything louder is the microphone's own voice.
        if (nearLevel <= far)
            gain = 0;
    }
    if (gain == 1 && m_holdGain == 1)
        return;
    // from the last piece's gain to this one's across the piece: no click where it changes
    for (int i = 0; i < m_pieceSamples; ++i) {
        const double at = m_holdGain + (gain - m_holdGain) * double(i + 1) / m_pieceSamples;
        piece[i] = std::int16_t(std::lround(piece[i] * at));
    }
    m_holdGain = gain;
}

void VoiceProcessing::processCaptured(std::int16_t *pcm, int samples, int delayMs)
{
    if (!m_module || samples % m_pieceSamples != 0)
        return;
    const bool cancelling = m_cancelling;
    if (m_startDelayMs < 0
        || (!m_keptUp && m_heardMs == 0 && std::abs(delayMs - m_startDelayMs) > kSameDelayMs))
        start(delayMs);
    m_lastDelayMs = delayMs;
    const std::size_t bytes = std::size_t(m_pieceSamples) * sizeof(std::int16_t);
    for (int at = 0; at < samples; at += m_pieceSamples) {
        // The pieces of a frame were captured one after the other: each is that much younger.
        const int age = (samples - at - m_pieceSamples) * 1000 / m_rate;
        const int delay = std::clamp(delayMs + age, 0, kMaxDelayMs);
        // what the speaker had played when this piece's last sample was captured
        const std::int64_t playing = m_handed - std::int64_t(delay) * m_rate / 1000;
        if (cancelling) {
            feedReference(playing + std::int64_t(kLeadMs) * m_rate / 1000);
            // What was given beyond that moment is still ahead of the microphone. (Resampled
            // for the module, the microphone's piece and the speaker's audio are both late by
            // the resampler's delay: one is as far ahead of the other as it was.)
            const std::int64_t ahead = std::max<std::int64_t>(0, m_fed - playing);
            m_module->set_stream_delay_ms(int(std::min<std::int64_t>(ahead * 1000 / m_rate, kMaxDelayMs)));
        }
        std::int16_t *piece = pcm + at;
        const double nearLevel = meanSquare(piece, m_pieceSamples);
        if (m_captureDown)
            m_captureDown->process(piece, m_pieceSamples, m_piece->data_);
        else
            std::memcpy(m_piece->data_, piece, bytes);
        const bool processed = m_module->ProcessStream(m_piece.get()) == webrtc::AudioProcessing::kNoError;
        if (m_captureUp) {
            // back to the call's rate even when the module failed (the piece is then as it was
            // given), or the resampled sound would skip
            m_captureUp->process(m_piece->data_, m_moduleRate / kPiecesPerSecond, piece);
        } else if (processed) {
            std::memcpy(piece, m_piece->data_, bytes);
        }
        if (processed && cancelling && (m_heardMs < m_learningMs || m_holdGain < 1))
            holdBackUnlearned(piece, nearLevel);
    }
}

} // namespace qv::native
