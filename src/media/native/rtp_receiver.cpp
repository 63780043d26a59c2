#include "media/native/rtp_receiver.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv::native {

namespace {

constexpr int kMaxDecodedSamples = 5760; // 120 ms at 48 kHz, the longest Opus packet
constexpr int kHeadroomMs = 160; // held beyond the target before the buffer is cut back

} // namespace

RtpReceiver::RtpReceiver(AudioCodec codec, std::vector<int> audioPayloads, int dtmfPayload, int latencyMs,
    Callbacks callbacks, std::shared_ptr<ReceiveCounters> counters)
    : m_codec(codec)
    , m_audioPayloads(std::move(audioPayloads))
    , m_dtmfPayload(dtmfPayload)
    , m_callbacks(std::move(callbacks))
    , m_counters(std::move(counters))
    , m_decoder(makeAudioDecoder(codec.kind))
{
    const int perMs = codec.clockRate() / 1000;
    JitterBuffer::Config config;
    config.targetSamples = std::max(1, latencyMs) * perMs;
    config.maxSamples = config.targetSamples + kHeadroomMs * perMs;
    config.defaultGapSamples = 20 * perMs;
    m_buffer.setConfig(config);
    m_pcm.reserve(std::size_t(kMaxDecodedSamples) * 2);
}

void RtpReceiver::onPacket(const std::uint8_t *packet, std::size_t size)
{
    const auto header = parseRtp(packet, size);
    if (!header)
        return;
    const std::uint8_t *payload = packet + header->payloadOffset;
    if (header->payloadType == m_dtmfPayload) {
        if (const auto tone = m_dtmf.onPacket(header->timestamp, payload, header->payloadSize)) {
            m_counters->tones.fetch_add(1, std::memory_order_relaxed);
            if (m_callbacks.tone)
                m_callbacks.tone(*tone);
        }
        track(*header);
        return;
    }
    if (std::find(m_audioPayloads.begin(), m_audioPayloads.end(), int(header->payloadType))
        == m_audioPayloads.end())
        return;
    if (m_haveSource && header->ssrc != m_ssrc) {
        m_buffer.reset(); // another sender took over the stream
        m_haveSource = false;
    }
    track(*header);
    const int samples = m_decoder->packetSamples(payload, header->payloadSize);
    if (samples > 0)
        m_buffer.insert(header->sequence, header->timestamp, payload, header->payloadSize, samples);
}

void RtpReceiver::track(const RtpHeader &header)
{
    m_counters->packets.fetch_add(1, std::memory_order_relaxed);
    ++m_received;
    if (!m_haveSource) {
        m_haveSource = true;
        m_ssrc = header.ssrc;
        m_maxSequence = header.sequence;
        m_baseSequence = header.sequence;
        m_cycles = 0;
        m_received = 1;
        m_expectedPrior = 0;
        m_receivedPrior = 0;
        m_haveTransit = false;
    } else {
        const std::uint16_t delta = std::uint16_t(header.sequence - m_maxSequence);
        if (delta < 0x8000) {
            if (header.sequence < m_maxSequence)
                m_cycles += 0x10000;
            m_maxSequence = header.sequence;
        }
    }
    // interarrival jitter in timestamp units
    const std::int64_t arrival = g_get_monotonic_time() * m_codec.clockRate() / 1000000;
    const std::int64_t transit = arrival - std::int64_t(header.timestamp);
    if (m_haveTransit) {
        const double d = std::fabs(double(transit - m_lastTransit));
        m_jitter += (d - m_jitter) / 16.0;
    }
    m_lastTransit = transit;
    m_haveTransit = true;
}

void RtpReceiver::decodeNext(int wanted)
{
    std::int16_t decoded[kMaxDecodedSamples];
    while (int(m_pcm.size() - m_pcmRead) < wanted) {
        const JitterBuffer::Output next = m_buffer.next();
        int samples = 0;
        if (next.kind == JitterBuffer::Kind::packet) {
            samples = m_decoder->decode(next.payload, next.size, decoded, kMaxDecodedSamples);
            if (samples <= 0)
                samples = m_decoder->conceal(decoded, std::min(next.samples, kMaxDecodedSamples));
            else {
                m_counters->decoded.fetch_add(1, std::memory_order_relaxed);
                if (!m_heard) {
                    m_heard = true;
                    if (m_callbacks.firstAudio)
                        m_callbacks.firstAudio();
                }
            }
        } else if (next.kind == JitterBuffer::Kind::gap) {
            samples = m_decoder->conceal(decoded, std::min(next.samples, kMaxDecodedSamples));
            m_counters->concealed.fetch_add(1, std::memory_order_relaxed);
        } else {
            return;
        }
        m_pcm.insert(m_pcm.end(), decoded, decoded + samples);
    }
}

void RtpReceiver::play(std::int16_t *pcm, int samples, bool audible)
{
    if (m_pcmRead > 0 && m_pcmRead == m_pcm.size()) {
        m_pcm.clear();
        m_pcmRead = 0;
    }
    decodeNext(samples);
    const int available = std::min(samples, int(m_pcm.size() - m_pcmRead));
    if (audible)
        std::memcpy(pcm, m_pcm.data() + m_pcmRead, std::size_t(available) * 2);
    else
        std::memset(pcm, 0, std::size_t(available) * 2);
    std::memset(pcm + available, 0, std::size_t(samples - available) * 2);
    m_pcmRead += std::size_t(available);
    if (m_pcmRead > std::size_t(kMaxDecodedSamples)) {
        m_pcm.erase(m_pcm.begin(), m_pcm.begin() + long(m_pcmRead));
        m_pcmRead = 0;
    }
}

RtcpReceptionInfo RtpReceiver::reception()
{
    RtcpReceptionInfo info;
    if (!m_haveSource)
        return info;
    const std::uint64_t extendedMax = std::uint64_t(m_cycles) + m_maxSequence;
    const std::uint64_t expected = extendedMax - m_baseSequence + 1;
    const std::int64_t lost = std::int64_t(expected) - std::int64_t(m_received);
    const std::uint64_t expectedInterval = expected - m_expectedPrior;
    const std::uint64_t receivedInterval = m_received - m_receivedPrior;
    m_expectedPrior = expected;
    m_receivedPrior = m_received;
    const std::int64_t lostInterval = std::int64_t(expectedInterval) - std::int64_t(receivedInterval);
    info.ssrc = m_ssrc;
    info.fractionLost = expectedInterval == 0 || lostInterval <= 0
        ? 0
        : std::uint8_t(std::min<std::int64_t>(255, (lostInterval << 8) / std::int64_t(expectedInterval)));
    info.cumulativeLost = std::int32_t(std::clamp<std::int64_t>(lost, -0x800000, 0x7fffff));
    info.highestSequence = std::uint32_t(extendedMax);
    info.jitter = std::uint32_t(m_jitter);
    return info;
}

} // namespace qv::native
