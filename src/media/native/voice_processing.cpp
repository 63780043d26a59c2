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
constexpr int kMaxDelayMs = 500; // what the module takes (500 and more is a wrong report to it)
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
// the last while, past the lead and the room's own delay (which nobody reports). What the
// module has heard of the far end is counted by them; what is held back goes by all the
// speaker was handed over this and the longest delay the streams may report on top.
constexpr int kEchoWindowMs = 300;
// How far the streams' reports may stray from the offset the module is fed by (a moment's
// interpolation between the server's timing updates), and how long they must hold to an offset
// before the module is lined up with it.
constexpr int kSteadyMs = 20;
constexpr int kSettledMs = 200;
// A delay under this is no report: the streams' latencies both at zero, where the playback
// stream's is a few milliseconds at least while it plays.
constexpr int kLeastDelayMs = 5;
// How slowly the offset follows the reports while they hold to it (the time constant).
constexpr int kFollowMs = 5000;
// A piece of the far end quieter than this (mean square; about -61 dB of full scale) is silence,
// or a codec's comfort noise: its echo is nothing to hold back, and nothing to learn from.
constexpr double kFarActiveLevel = 30.0 * 30.0;

// (in integers, which the compiler sums in vector lanes: a square of a sample fits 31 bits)
std::int64_t sumOfSquares(const std::int16_t *pcm, int samples)
{
    std::int64_t sum = 0;
    for (int i = 0; i < samples; ++i)
        sum += std::int64_t(std::int32_t(pcm[i]) * std::int32_t(pcm[i]));
    return sum;
}

double meanSquare(const std::int16_t *pcm, int samples)
{
    return samples > 0 ? double(sumOfSquares(pcm, samples)) / samples : 0;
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
    int delayMs = 0; ///< what the streams reported in its last call (their mean)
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
// resampled (and so delayed alike), one at 32 kHz not, and neither suits the other. Nor does a
// module fed by a fixed delay (the webrtcbin engine's) suit one fed by the streams' reports (the
// engine of our own), or the other way round: the two line the speaker's audio up with the
// microphone apart, and the delays they are kept by mean different things. A webrtcbin call
// after one of our own on the same devices, whose streams' mean came within kSameDelayMs of the
// fixed figure, took up its module and cancelled 12.7 dB of the echo, 50 and more fresh.
std::string keyOf(const std::string &devices, int rate, bool delayFixed)
{
    return devices + '\n' + std::to_string(rate) + (delayFixed ? "\nfixed" : "");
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
    m_silence.assign(std::size_t(m_pieceSamples), 0);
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
    if (!m_module || m_devices.empty() || !m_started)
        return; // nothing learned
    KeptModules &kept = keptModules();
    const std::string key = keyOf(m_devices, m_rate, m_delayFixed);
    std::lock_guard guard(kept.lock);
    // (two calls at once on the same devices: the one that ends last is kept)
    std::erase_if(kept.modules, [&](const KeptModule &entry) { return entry.key == key; });
    if (kept.modules.size() >= kKeptModules)
        kept.modules.erase(kept.modules.begin());
    // (a module that had learned stays so through a call where the far end said nothing)
    const bool learned = m_heardMs >= m_learningMs || m_learningMs == kRelearningMs;
    const int delayMs = m_delayFrames > 0 ? int(std::lround(m_delaySum / m_delayFrames)) : 0;
    kept.modules.push_back({ key, delayMs, learned, std::move(m_module) });
}

bool VoiceProcessing::settled() const
{
    return m_aligned && m_steadyMs >= kSettledMs;
}

void VoiceProcessing::followAlignment(int samples, int delayMs)
{
    // The speaker's sample playing when the frame's last sample was captured is the streams'
    // delay before what has been handed; the offset between the two counts holds from frame to
    // frame. It moves for good when the speaker plays what it was not handed (the silence of an
    // underrun) or the microphone's samples are lost, which the reports show; and it moves when
    // they are wrong: in the first second of fresh streams, by hundreds of milliseconds (the
    // server's first timing updates), for half a second after the process stalled, and for a
    // frame or two now and then by some milliseconds.
    m_captured += samples;
    if (m_delayFixed) {
        // What was handed is played that much later, however it came: the offset between the
        // counts moves by a packet with every burst handed, and would never settle.
        if (!m_aligned) {
            m_aligned = true;
            m_steadyMs = kSettledMs;
            m_delaySum = delayMs;
            m_delayFrames = 1;
        }
        m_following = true;
        if (!m_started)
            start();
        return;
    }
    // (no delay at all is no report: a playing stream's timing not known, as after a stall)
    if (m_following || delayMs < kLeastDelayMs)
        return;
    const double offset = double(m_captured - m_handed) + double(delayMs) * m_rate / 1000;
    const int frameMs = samples * 1000 / m_rate;
    const double tolerance = double(kSteadyMs) * m_rate / 1000;
    if (!m_aligned) {
        m_aligned = true;
        m_align = offset;
        m_alignFrames = 1;
        m_steadyMs = 0;
        m_candidateMs = 0;
        m_delaySum = 0;
        m_delayFrames = 0;
    } else if (std::abs(offset - m_align) <= tolerance) {
        // The mean of the reports since the offset was taken, then followed slowly: two devices'
        // clocks part by some samples a minute, and the reports stray by some milliseconds from
        // frame to frame, which the module must not follow (fed a millisecond off, it has the
        // echo where its filter does not look for it).
        ++m_alignFrames;
        m_align += (offset - m_align) * std::max(1.0 / m_alignFrames, double(frameMs) / kFollowMs);
        m_candidateMs = 0;
    } else {
        // off: for a moment, or the reports hold to another offset from now on
        m_steadyMs = 0;
        if (m_candidateMs > 0 && std::abs(offset - m_candidate) <= tolerance) {
            m_candidateMs += frameMs;
            m_candidateSum += offset;
            m_candidateDelaySum += delayMs;
            ++m_candidateFrames;
        } else {
            m_candidate = offset;
            m_candidateMs = frameMs;
            m_candidateSum = offset;
            m_candidateDelaySum = delayMs;
            m_candidateFrames = 1;
        }
        if (m_candidateMs < kSettledMs)
            return;
        m_align = m_candidateSum / m_candidateFrames;
        m_alignFrames = m_candidateFrames;
        m_steadyMs = m_candidateMs;
        m_candidateMs = 0;
        m_delaySum = m_candidateDelaySum;
        m_delayFrames = m_candidateFrames;
        if (m_started)
            realign();
        return;
    }
    m_delaySum += delayMs;
    ++m_delayFrames;
    m_steadyMs = std::min(m_steadyMs + frameMs, 60 * 1000);
    if (settled() && !m_started)
        start();
}

void VoiceProcessing::start()
{
    // The module is given the speaker's audio from now on (silence until now: fed by an offset
    // that is not yet known, it would learn an echo path that is not there, and a canceller that
    // starts learning from a misplaced reference while the far end talks stays at 40 dB of echo
    // return loss where 80 are usual). The last call on the same devices left its module, which
    // knows the room if it learned with these streams' delay.
    m_started = true;
    if (!m_devices.empty())
        takeUpKept(int(std::lround(m_delaySum / m_delayFrames)));
}

void VoiceProcessing::realign()
{
    // The module was fed by the old offset: what it learned lines the echo up where it is not.
    // It learns the shift (started afresh, it would learn worse while the far end talks), with
    // the far end's voice held back until it has heard a second of it again (300 ms for a module
    // that had learned: the room is the same).
    m_learningMs = m_heardMs >= m_learningMs ? kRelearningMs : kLearningMs;
    m_heardMs = 0;
}

void VoiceProcessing::takeUpKept(int delayMs)
{
    // A call's first second of echo is what the canceller has not learned yet; the same room's
    // echo path, noise and level are known from the last call on these devices, when its
    // streams held as much as this call's do.
    KeptModules &kept = keptModules();
    const std::string key = keyOf(m_devices, m_rate, m_delayFixed);
    std::lock_guard guard(kept.lock);
    for (auto it = kept.modules.begin(); it != kept.modules.end(); ++it) {
        if (it->key != key)
            continue;
        if (std::abs(it->delayMs - delayMs) <= kSameDelayMs) {
            it->module->echo_cancellation()->Enable(m_cancelling);
            m_module = std::move(it->module);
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
        m_referenceFrom = m_handed;
        m_feeding = false;
        if (m_referenceDown)
            m_referenceDown->reset(); // (from silence, when it starts again)
        m_holdGain = 1; // (nothing is held back without it: the pieces pass whole)
        return;
    }
    // The module's canceller starts afresh when it is turned on again: its first second of the
    // far end's voice is held back as a fresh call's is, and the reference starts with what the
    // speaker is handed from now on, lined up anew (the microphone's samples went on being
    // counted, the speaker's not).
    m_heardMs = 0;
    m_learningMs = kLearningMs;
    m_levels.clear();
    m_levelSum = 0;
    m_levelSamples = 0;
    m_levelsEnd = m_handed;
    m_aligned = false;
    m_following = false;
    m_feeding = false;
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
    // the level of every 10 ms handed, for what a captured piece may hold of it
    const std::size_t keptLevels = std::size_t(kKeptMs * kPiecesPerSecond / 1000);
    for (int at = 0; at < samples;) {
        const int take = std::min(samples - at, m_pieceSamples - m_levelSamples);
        m_levelSum += sumOfSquares(pcm + at, take);
        m_levelSamples += take;
        at += take;
        if (m_levelSamples < m_pieceSamples)
            continue;
        if (m_levels.size() >= keptLevels)
            m_levels.erase(m_levels.begin());
        m_levels.push_back(double(m_levelSum) / m_pieceSamples);
        m_levelsEnd += m_pieceSamples;
        m_levelSum = 0;
        m_levelSamples = 0;
    }
    // a microphone that stopped must not let the speaker's audio pile up
    const std::size_t kept = std::size_t(m_rate) * kKeptMs / 1000;
    if (m_reference.size() > kept) {
        const std::size_t drop = m_reference.size() - kept;
        m_reference.erase(m_reference.begin(), m_reference.begin() + long(drop));
        m_referenceFrom += std::int64_t(drop);
    }
}

void VoiceProcessing::feedPiece(std::int64_t playing)
{
    // One piece of the speaker's audio for every piece captured, always, the one after the last:
    // the module keeps what it is given in a buffer of its own and takes it for the delay it
    // was told about, so that a burst (or a gap) lines it up anew, away from what it learned,
    // and so does a jump in what it is given. Only when the piece it should have is a piece's
    // length away from the next (the offset moved, or two devices' clocks parted), it gets the
    // one it should have from then on.
    const std::int64_t piece = m_pieceSamples;
    const std::int64_t wanted = playing + std::int64_t(kLeadMs) * m_rate / 1000 - piece;
    if (!m_feeding || std::abs(m_fed - wanted) >= piece) {
        m_fed = wanted;
        m_feeding = true;
    }
    const std::int64_t at = m_fed - m_referenceFrom;
    const bool have = m_started && at >= 0 && at + piece <= std::int64_t(m_reference.size());
    // (silence until the offset is known, and where the speaker had nothing)
    const std::int16_t *played = have ? m_reference.data() + at : m_silence.data();
    feedPiece(played);
    dropFed();
}

void VoiceProcessing::followReports(std::int64_t playing)
{
    // A module that has learned the room follows the streams' report of the moment, as a sound
    // server's canceller does: the speaker's audio is given on from where it stopped, up to the
    // lead past the speaker's sample playing now, however many pieces that is (none, or two,
    // when the report moved), and the module is told how far ahead it is. After an underrun
    // or a stall of the process the report moves at once, and rightly (the speaker played
    // silence nobody handed it); the module takes the move in its stride where a jump in what
    // it is given would have it learn the room again.
    const std::int64_t piece = m_pieceSamples;
    const std::int64_t until = playing + std::int64_t(kLeadMs) * m_rate / 1000;
    if (m_fed < m_referenceFrom)
        m_fed = m_referenceFrom; // (what it should have had was dropped: the microphone stopped)
    while (m_fed + piece <= until) {
        const std::int64_t at = m_fed - m_referenceFrom;
        if (at + piece > std::int64_t(m_reference.size()))
            break;
        feedPiece(m_reference.data() + at);
    }
    dropFed();
}

void VoiceProcessing::feedPiece(const std::int16_t *played)
{
    if (m_referenceDown)
        m_referenceDown->process(played, m_pieceSamples, m_piece->data_);
    else
        std::memcpy(m_piece->data_, played, std::size_t(m_pieceSamples) * sizeof(std::int16_t));
    m_module->ProcessReverseStream(m_piece.get());
    m_fed += m_pieceSamples;
}

void VoiceProcessing::dropFed()
{
    // what was given is no longer needed
    const std::int64_t done
        = std::clamp<std::int64_t>(m_fed - m_referenceFrom, 0, std::int64_t(m_reference.size()));
    m_reference.erase(m_reference.begin(), m_reference.begin() + long(done));
    m_referenceFrom += done;
}

double VoiceProcessing::farLevel(std::int64_t from, std::int64_t until) const
{
    double level = 0;
    std::int64_t end = m_levelsEnd;
    for (auto it = m_levels.rbegin(); it != m_levels.rend() && end > from; ++it, end -= m_pieceSamples) {
        if (end - m_pieceSamples < until)
            level = std::max(level, *it);
    }
    return level;
}

void VoiceProcessing::holdBackUnlearned(std::int16_t *piece, double nearLevel, std::int64_t playing)
{
    double gain = 1; // (once learned, back to it from where the last piece ended)
    if (m_heardMs < m_learningMs) {
        const std::int64_t ms = m_rate / 1000;
        // What a captured piece may hold the echo of: anything the speaker was handed as long ago
        // as a delay may be, whatever the streams report (a fresh stream's report is off by
        // hundreds of milliseconds at first, and may hold to that for half a second).
        const double far = farLevel(m_handed - (kMaxDelayMs + kEchoWindowMs) * ms, m_handed);
        if (far >= kFarActiveLevel) {
            // Echo is at most as loud as what the speaker played (a laptop's speakers beside
            // its microphone come close): anything louder is the microphone's own voice.
            if (nearLevel <= far)
                gain = 0;
            // What the module has heard of the far end: the pieces it was given over the last
            // while (the room's own delay, which nobody reports, on top of the streams'), once
            // it is lined up with the streams' settled delay.
            const std::int64_t fed = playing + kLeadMs * ms;
            if (settled() && farLevel(fed - kEchoWindowMs * ms, fed) >= kFarActiveLevel)
                m_heardMs += 1000 / kPiecesPerSecond;
        }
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
    if (cancelling)
        followAlignment(samples, delayMs);
    const std::size_t bytes = std::size_t(m_pieceSamples) * sizeof(std::int16_t);
    for (int at = 0; at < samples; at += m_pieceSamples) {
        // The pieces of a frame were captured one after the other: each is that much older than
        // the frame's end. The speaker's sample playing when this piece's last one was captured:
        // by the settled offset while the module learns, by the streams' report of the moment
        // once it has learned (see followReports()).
        const int older = samples - at - m_pieceSamples;
        const std::int64_t playing = m_following ? m_handed
                - std::int64_t(std::clamp(delayMs + older * 1000 / m_rate, 0, kMaxDelayMs)) * m_rate / 1000
                                                 : m_captured - older - std::int64_t(std::llround(m_align));
        if (cancelling) {
            if (m_following)
                followReports(playing);
            else
                feedPiece(playing);
            // What was given beyond that moment is still ahead of the microphone. (Resampled
            // for the module, the microphone's piece and the speaker's audio are both late by
            // the resampler's delay: one is as far ahead of the other as it was.)
            const std::int64_t ahead
                = std::clamp<std::int64_t>(m_fed - playing, 0, std::int64_t(kMaxDelayMs - 1) * m_rate / 1000);
            m_module->set_stream_delay_ms(int(ahead * 1000 / m_rate));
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
            holdBackUnlearned(piece, nearLevel, playing);
        if (cancelling && m_started && m_heardMs >= m_learningMs)
            m_following = true;
    }
}

} // namespace qv::native
