/*
 * Turns the RTP packets of one incoming stream into a steady flow of samples for the speaker.
 * onPacket() reports tones, updates the reception statistics through track() and puts audio into
 * the jitter buffer. play() pulls from the other end: decodeNext() takes frames from the buffer,
 * decodeInto() decodes or conceals them, and keepPace() shortens or lengthens them to hold the
 * buffer's delay. Decoded samples wait in m_pcm, and m_pieces records which stretch of stream time
 * they stand for, so both must be filled and consumed together.
 */
#include "media/native/rtp_receiver.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv::native {

namespace {

constexpr int kMaxDecodedSamples = 5760; // 120 ms at 48 kHz, the longest Opus packet
/// While nothing arrives, concealment turns to silence after this: the decoder has faded.
constexpr int kMaxDryConcealMs = 100;
/// The speaker asked this much later than the audio it had took to play: the playout (the
/// whole process, most likely) stood still.
constexpr std::int64_t kStallUs = 100000;
/// The pace's changes that can wait come a few ms at a time, at 40 % of what is asked a
/// second (at least 20 ms a second of audio, at most 150 for the backlog of a starved
/// process): the delay drifts instead of jumping, and each change finds a pause.
constexpr double kGentleShare = 0.4;
constexpr int kGentleLeastMsPerSecond = 20;
constexpr int kGentleMostMsPerSecond = 150;
// Caps the allowance saved up while no change was made, so that it cannot be spent as one large
// cut.
constexpr int kGentleMostMs = 15;
/// How long a change waits for a pause before it is made in what is said: a sound without
/// pauses (music, a tone) still gets its pace kept.
constexpr int kPauseWaitMs = 500;
/// A packet came late: the next ones must not. A syllable's end is waited for no longer.
constexpr int kUrgentPauseWaitMs = 100;

} // namespace

RtpReceiver::RtpReceiver(AudioCodec codec, std::vector<int> audioPayloads, int dtmfPayload, int latencyMs,
    Callbacks callbacks, std::shared_ptr<ReceiveCounters> counters)
    : m_codec(codec)
    , m_audioPayloads(std::move(audioPayloads))
    , m_dtmfPayload(dtmfPayload)
    , m_callbacks(std::move(callbacks))
    , m_counters(std::move(counters))
    , m_decoder(makeAudioDecoder(codec.kind))
    , m_stretch(codec.clockRate())
{
    JitterBuffer::Config config;
    config.clockRate = codec.clockRate();
    config.startMs = std::max(1, latencyMs);
    // Opus packets can carry a copy of the frame before them, which decodeInto() uses when the
    // buffer passes it the packet after a loss.
    config.lossLookahead = codec.kind == AudioCodecKind::opus;
    m_buffer.setConfig(config);
    // Twice the longest frame leaves room for lengthening one without a new allocation.
    m_frame.reserve(std::size_t(kMaxDecodedSamples) * 2);
    m_pcm.reserve(std::size_t(kMaxDecodedSamples) * 2);
    m_pieces.reserve(64);
}

// Times are in microseconds throughout, so a clock given in the callbacks has to count in them
// too.
std::int64_t RtpReceiver::now() const
{
    return m_callbacks.clock ? m_callbacks.clock() : g_get_monotonic_time();
}

void RtpReceiver::onPacket(const std::uint8_t *packet, std::size_t size)
{
    const auto header = parseRtp(packet, size);
    if (!header)
        return;
    const std::int64_t arrival = now();
    const std::uint8_t *payload = packet + header->payloadOffset;
    if (header->payloadType == m_dtmfPayload) {
        if (const auto tone = m_dtmf.onPacket(header->timestamp, payload, header->payloadSize)) {
            m_counters->tones.fetch_add(1, std::memory_order_relaxed);
            if (m_callbacks.tone)
                m_callbacks.tone(*tone);
        }
        // Tone packets are counted with the audio: they share its sequence numbers, and leaving
        // them out would make them look lost.
        track(*header, arrival);
        return;
    }
    // Other payload types are dropped here, before they can be counted or be taken for a change of
    // sender.
    if (std::find(m_audioPayloads.begin(), m_audioPayloads.end(), int(header->payloadType))
        == m_audioPayloads.end())
        return;
    if (m_haveSource && header->ssrc != m_ssrc) {
        m_buffer.reset(); // another sender took over the stream
        // Makes track() start its statistics afresh, as the new sender's sequence numbers and
        // timestamps have nothing to do with the old ones.
        m_haveSource = false;
    }
    track(*header, arrival);
    const int samples = m_decoder->packetSamples(payload, header->payloadSize);
    // A packet whose length the decoder cannot tell is counted as received but never reaches the
    // buffer.
    if (samples > 0)
        m_buffer.insert(header->sequence, header->timestamp, payload, header->payloadSize, samples, arrival);
}

void RtpReceiver::track(const RtpHeader &header, std::int64_t arrivalUs)
{
    m_counters->packets.fetch_add(1, std::memory_order_relaxed);
    ++m_received;
    if (!m_haveSource) {
        m_haveSource = true;
        m_ssrc = header.ssrc;
        m_maxSequence = header.sequence;
        m_baseSequence = header.sequence;
        m_cycles = 0;
        // Replaces the increment above, so the count starts with this packet.
        m_received = 1;
        m_expectedPrior = 0;
        m_receivedPrior = 0;
        m_haveTransit = false;
    } else {
        // The 16-bit difference tells a step forward from a late packet. After 65535, sequence 2
        // gives 3, a step forward that wrapped, so a cycle is added. After 100, sequence 98 gives
        // 65534, so the highest number stays.
        const std::uint16_t delta = std::uint16_t(header.sequence - m_maxSequence);
        if (delta < 0x8000) {
            if (header.sequence < m_maxSequence)
                m_cycles += 0x10000;
            m_maxSequence = header.sequence;
        }
    }
    // interarrival jitter in timestamp units
    const std::int64_t arrival = arrivalUs * m_codec.clockRate() / 1000000;
    // The two clocks have unrelated origins, but the offset cancels out because only the change
    // between two packets is used.
    const std::int64_t transit = arrival - std::int64_t(header.timestamp);
    if (m_haveTransit) {
        const double d = std::fabs(double(transit - m_lastTransit));
        // A running average that moves by a sixteenth of each deviation: from 0, a deviation of
        // 160 units gives 10.
        m_jitter += (d - m_jitter) / 16.0;
    }
    m_lastTransit = transit;
    m_haveTransit = true;
}

void RtpReceiver::decodeInto(const JitterBuffer::Output &next)
{
    // Gives the decoder its full room; the frame is cut to the samples actually produced at the
    // end.
    m_frame.resize(std::size_t(kMaxDecodedSamples));
    const int wanted = std::min(next.samples, kMaxDecodedSamples);
    int samples = 0;
    if (next.kind == JitterBuffer::Kind::packet) {
        m_dryRun = 0;
        samples = m_decoder->decode(next.payload, next.size, m_frame.data(), kMaxDecodedSamples);
        // A packet that cannot be decoded is concealed over the same span, so the playout keeps
        // its timing.
        if (samples <= 0) {
            samples = m_decoder->conceal(m_frame.data(), wanted);
        } else {
            m_counters->decoded.fetch_add(1, std::memory_order_relaxed);
            if (!m_heard) {
                m_heard = true;
                if (m_callbacks.firstAudio)
                    m_callbacks.firstAudio();
            }
        }
    } else {
        m_counters->concealed.fetch_add(1, std::memory_order_relaxed);
        if (next.following) {
            // the packet after the loss may carry the lost frame again
            samples = m_decoder->recover(next.following, next.followingSize, m_frame.data(), wanted);
            // recover() is used in either case, but the frame counts as recovered only if the
            // packet really carried it.
            if (m_decoder->carriesLostFrame(next.following, next.followingSize))
                m_counters->recovered.fetch_add(1, std::memory_order_relaxed);
        } else if (next.dry && m_dryRun >= kMaxDryConcealMs * m_codec.clockRate() / 1000) {
            std::fill(m_frame.begin(), m_frame.begin() + wanted, std::int16_t(0));
            samples = wanted;
        } else {
            samples = m_decoder->conceal(m_frame.data(), wanted);
        }
        // Counts the samples made up since the packets ran out. At 48 kHz, silence takes over from
        // concealment once this reaches 4800. A loss inside a running stream does not add to it.
        m_dryRun = next.dry ? m_dryRun + wanted : 0;
    }
    m_frame.resize(std::size_t(std::max(0, samples)));
}

void RtpReceiver::keepPace(const JitterBuffer::Output &next, std::int64_t now)
{
    if (next.dry)
        return; // waiting for packets: there is no pace to keep
    const int rate = m_codec.clockRate();
    const JitterBuffer::Pace pace = m_buffer.pace(now);
    const int asked = std::abs(pace.samples);
    // At 48 kHz, a request of 4800 samples allows 1920 a second, within the limits of 960 and
    // 7200.
    const double perSecond = std::clamp(double(asked) * kGentleShare,
        double(kGentleLeastMsPerSecond) * rate / 1000, double(kGentleMostMsPerSecond) * rate / 1000);
    // The allowance grows with the audio played: at 1920 a second, a frame of 960 samples adds
    // 38.4. It stops growing at 15 ms, or 720 samples.
    m_paceAllowance = std::min(
        double(kGentleMostMs) * rate / 1000, m_paceAllowance + double(next.samples) * perSecond / rate);
    if (pace.samples == 0) {
        m_paceWaited = 0;
        return;
    }
    int most = asked;
    // Urgent changes are not held to the allowance, and they do not use it up below either.
    if (!pace.urgent)
        most = std::min(most, int(m_paceAllowance));
    if (most <= 0)
        return;
    // Counted in samples: at 48 kHz, 24000 for a change that can wait and 4800 for an urgent one.
    const int patience = (pace.urgent ? kUrgentPauseWaitMs : kPauseWaitMs) * rate / 1000;
    const AudioStretch::Where where
        = m_paceWaited >= patience ? AudioStretch::Where::anywhere : AudioStretch::Where::pauseOnly;
    int moved = 0;
    if (pace.samples > 0) {
        moved = m_stretch.shorten(m_frame, most, where);
        if (moved > 0) {
            // The buffer is told what was really moved, not what was asked for, with a positive
            // sign for shortening and a negative one for lengthening.
            m_buffer.scheduleMoved(moved);
            m_counters->shortenedSamples.fetch_add(std::uint64_t(moved), std::memory_order_relaxed);
        }
    } else {
        moved = m_stretch.lengthen(m_frame, most, where);
        if (moved > 0) {
            m_buffer.scheduleMoved(-moved);
            m_counters->lengthenedSamples.fetch_add(std::uint64_t(moved), std::memory_order_relaxed);
        }
    }
    if (moved > 0 && !pace.urgent)
        m_paceAllowance = std::max(0.0, m_paceAllowance - moved);
    // once waited for long enough, what is said is changed until the pace is back
    if (moved > 0 && where == AudioStretch::Where::pauseOnly)
        m_paceWaited = 0;
    else if (moved == 0)
        m_paceWaited += next.samples;
}

void RtpReceiver::decodeNext(int wanted, std::int64_t now)
{
    while (int(m_pcm.size() - m_pcmRead) < wanted) {
        const JitterBuffer::Output next = m_buffer.next(now);
        if (next.kind == JitterBuffer::Kind::empty)
            return;
        // Must be read before decodeInto(), which advances m_dryRun; that way a whole dry spell
        // counts as one underrun.
        const bool ranDry = next.dry && m_dryRun == 0;
        decodeInto(next);
        keepPace(next, now);
        if (ranDry)
            m_counters->underruns.fetch_add(1, std::memory_order_relaxed);
        Piece piece;
        // The buffer's play position is taken as the end of this frame, so the start lies its
        // length before it.
        piece.timestamp = m_buffer.playTimestamp() - std::uint32_t(next.samples);
        // The span is the frame's length in the stream and samples its length after stretching;
        // playoutTimestamp() needs both.
        piece.span = next.samples;
        piece.samples = int(m_frame.size());
        // An empty piece must not be stored, as playoutTimestamp() divides by its sample count.
        if (piece.samples == 0)
            continue;
        m_pcm.insert(m_pcm.end(), m_frame.begin(), m_frame.end());
        m_pieces.push_back(piece);
    }
}

// Moves the read position in m_pcm and in m_pieces by the same amount. With pieces of 960 and 900
// samples, consuming 1000 drops the first and leaves 40 read of the second. The caller must not
// ask for more than is there.
void RtpReceiver::consume(int samples)
{
    m_pcmRead += std::size_t(samples);
    while (samples > 0 && !m_pieces.empty()) {
        const int take = std::min(samples, m_pieces.front().samples - m_pieceRead);
        m_pieceRead += take;
        samples -= take;
        if (m_pieceRead >= m_pieces.front().samples) {
            m_pieces.erase(m_pieces.begin());
            m_pieceRead = 0;
        }
    }
}

std::optional<std::uint32_t> RtpReceiver::playoutTimestamp() const
{
    if (m_pieces.empty()) {
        if (!m_buffer.isPlaying())
            return std::nullopt;
        return m_buffer.playTimestamp();
    }
    const Piece &piece = m_pieces.front();
    // Scales the position back to stream time: 450 samples into a frame of 960 that was shortened
    // to 900 is 480 units after its start.
    return piece.timestamp + std::uint32_t(std::int64_t(m_pieceRead) * piece.span / piece.samples);
}

void RtpReceiver::play(std::int16_t *pcm, int samples, bool audible)
{
    const std::int64_t time = now();
    // After a call for 960 samples at 48 kHz, a stall is a gap of more than 20 + 100 ms. A last
    // time of 0 means there was no call before.
    if (m_lastPlay != 0
        && time - m_lastPlay > std::int64_t(m_lastPlaySamples) * 1000000 / m_codec.clockRate() + kStallUs)
        m_buffer.playoutStalled(time);
    m_lastPlay = time;
    m_lastPlaySamples = samples;
    if (m_pcmRead > 0 && m_pcmRead == m_pcm.size()) {
        m_pcm.clear();
        m_pcmRead = 0;
    }
    decodeNext(samples, time);
    // Falls short of what was asked when the buffer had nothing to give; the rest is filled with
    // silence.
    const int available = std::min(samples, int(m_pcm.size() - m_pcmRead));
    // Muted audio is still decoded and consumed, so the stream keeps its position and goes on in
    // time when it is heard again.
    if (audible)
        std::memcpy(pcm, m_pcm.data() + m_pcmRead, std::size_t(available) * 2);
    else
        std::memset(pcm, 0, std::size_t(available) * 2);
    std::memset(pcm + available, 0, std::size_t(samples - available) * 2);
    consume(available);
    // The part already read is removed only after it exceeds one longest frame, which saves moving
    // the remaining samples on each call.
    if (m_pcmRead > std::size_t(kMaxDecodedSamples)) {
        m_pcm.erase(m_pcm.begin(), m_pcm.begin() + long(m_pcmRead));
        m_pcmRead = 0;
    }
}

// Each call closes an interval for the fraction lost and starts the next one, so it should be made
// once per report sent.
RtcpReceptionInfo RtpReceiver::reception()
{
    RtcpReceptionInfo info;
    if (!m_haveSource)
        return info;
    const std::uint64_t extendedMax = std::uint64_t(m_cycles) + m_maxSequence;
    // Counts both ends: from sequence 10 to 19, ten packets are expected. Duplicates raise the
    // number received, so the loss can turn out negative.
    const std::uint64_t expected = extendedMax - m_baseSequence + 1;
    const std::int64_t lost = std::int64_t(expected) - std::int64_t(m_received);
    const std::uint64_t expectedInterval = expected - m_expectedPrior;
    const std::uint64_t receivedInterval = m_received - m_receivedPrior;
    m_expectedPrior = expected;
    m_receivedPrior = m_received;
    const std::int64_t lostInterval = std::int64_t(expectedInterval) - std::int64_t(receivedInterval);
    info.ssrc = m_ssrc;
    // The fraction is in 256ths: 2 lost of 10 gives 51. Losing a whole interval would give 256,
    // which does not fit the byte and is cut to 255.
    info.fractionLost = expectedInterval == 0 || lostInterval <= 0
        ? 0
        : std::uint8_t(std::min<std::int64_t>(255, (lostInterval << 8) / std::int64_t(expectedInterval)));
    info.cumulativeLost = std::int32_t(std::clamp<std::int64_t>(lost, -0x800000, 0x7fffff));
    info.highestSequence = std::uint32_t(extendedMax);
    info.jitter = std::uint32_t(m_jitter);
    return info;
}

} // namespace qv::native
