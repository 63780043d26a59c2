#include "media/native/audio_coding.h"

#include <opus/opus.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace qv::native {

namespace {

constexpr int kOpusRate = 48000;
constexpr int kMaxOpusFrame = 5760; // 120 ms at 48 kHz

class OpusAudioEncoder : public AudioEncoder
{
public:
    OpusAudioEncoder()
    {
        int error = OPUS_OK;
        m_encoder = opus_encoder_create(kOpusRate, 1, OPUS_APPLICATION_AUDIO, &error);
        if (error != OPUS_OK || !m_encoder)
            throw std::runtime_error("the Opus encoder does not start");
        opus_encoder_ctl(m_encoder, OPUS_SET_BITRATE(kOpusBitrate));
        opus_encoder_ctl(m_encoder, OPUS_SET_DTX(0));
        apply(false, 0);
    }
    ~OpusAudioEncoder() override { opus_encoder_destroy(m_encoder); }

    int encode(const std::int16_t *pcm, int samples, std::uint8_t *out, std::size_t capacity) override
    {
        const int size = opus_encode(m_encoder, pcm, samples, out, opus_int32(capacity));
        return size < 0 ? -1 : size;
    }

    void setRedundancy(bool on, int expectedLossPercent) override
    {
        apply(on, on ? std::clamp(expectedLossPercent, 0, 100) : 0);
    }

private:
    // With no loss expected the transform layer (CELT) codes alone: at this rate it keeps the
    // voice as whole as the speech and transform layers together do (which the encoder's own
    // analysis picks for speech), for a quarter of the encoder's time. Only the speech layer
    // (SILK) carries the previous frame again, so while losses are expected the signal is
    // said to be voice. FEC stays on where agreed: with no loss expected it costs nothing.
    void apply(bool fec, int lossPercent)
    {
        opus_encoder_ctl(m_encoder, OPUS_SET_INBAND_FEC(fec ? 1 : 0));
        opus_encoder_ctl(m_encoder, OPUS_SET_PACKET_LOSS_PERC(lossPercent));
        opus_encoder_ctl(
            m_encoder, OPUS_SET_SIGNAL(fec && lossPercent > 0 ? OPUS_SIGNAL_VOICE : OPUS_SIGNAL_MUSIC));
    }

    OpusEncoder *m_encoder = nullptr;
};

class OpusAudioDecoder : public AudioDecoder
{
public:
    OpusAudioDecoder()
    {
        int error = OPUS_OK;
        m_decoder = opus_decoder_create(kOpusRate, 1, &error);
        if (error != OPUS_OK || !m_decoder)
            throw std::runtime_error("the Opus decoder does not start");
    }
    ~OpusAudioDecoder() override { opus_decoder_destroy(m_decoder); }

    int packetSamples(const std::uint8_t *payload, std::size_t size) const override
    {
        const int samples = opus_packet_get_nb_samples(payload, opus_int32(size), kOpusRate);
        return samples > 0 && samples <= kMaxOpusFrame ? samples : 0;
    }

    int decode(const std::uint8_t *payload, std::size_t size, std::int16_t *pcm, int capacity) override
    {
        const int samples = opus_decode(m_decoder, payload, opus_int32(size), pcm, capacity, 0);
        return samples < 0 ? -1 : samples;
    }

    int conceal(std::int16_t *pcm, int samples) override
    {
        // Opus conceals in steps of 2.5 ms; the rest (never with whole frames) is silence.
        const int step = std::min(samples - samples % 120, kMaxOpusFrame);
        int written = step > 0 ? opus_decode(m_decoder, nullptr, 0, pcm, step, 0) : 0;
        if (written < 0)
            written = 0;
        std::fill(pcm + written, pcm + samples, std::int16_t(0));
        return samples;
    }

    int recover(const std::uint8_t *following, std::size_t size, std::int16_t *pcm, int samples) override
    {
        // FEC rebuilds whole frames: a gap of another length is concealed
        if (samples % 120 != 0 || samples > kMaxOpusFrame || !following || size == 0)
            return conceal(pcm, samples);
        const int written = opus_decode(m_decoder, following, opus_int32(size), pcm, samples, 1);
        return written == samples ? samples : conceal(pcm, samples);
    }

    bool carriesLostFrame(const std::uint8_t *payload, std::size_t size) const override
    {
        // the speech layer's modes (SILK alone, or hybrid) carry it; the music layer's not
        return size > 0 && (payload[0] >> 3) < 16;
    }

private:
    OpusDecoder *m_decoder = nullptr;
};

// G.711: one byte a sample at 8 kHz.
class G711Encoder : public AudioEncoder
{
public:
    explicit G711Encoder(bool ulaw)
        : m_ulaw(ulaw)
    { }

    int encode(const std::int16_t *pcm, int samples, std::uint8_t *out, std::size_t capacity) override
    {
        if (std::size_t(samples) > capacity)
            return -1;
        for (int i = 0; i < samples; ++i)
            out[i] = m_ulaw ? linearToUlaw(pcm[i]) : linearToAlaw(pcm[i]);
        return samples;
    }

private:
    bool m_ulaw;
};

class G711Decoder : public AudioDecoder
{
public:
    explicit G711Decoder(bool ulaw)
        : m_ulaw(ulaw)
    { }

    int packetSamples(const std::uint8_t *, std::size_t size) const override { return int(size); }

    int decode(const std::uint8_t *payload, std::size_t size, std::int16_t *pcm, int capacity) override
    {
        const int samples = std::min(int(size), capacity);
        for (int i = 0; i < samples; ++i)
            pcm[i] = m_ulaw ? ulawToLinear(payload[i]) : alawToLinear(payload[i]);
        m_last.assign(pcm, pcm + samples);
        m_lost = 0;
        return samples;
    }

    int conceal(std::int16_t *pcm, int samples) override
    {
        // The last frame again, quieter with each loss, then silence.
        const int shift = ++m_lost;
        for (int i = 0; i < samples; ++i) {
            const int last = m_last.empty() ? 0 : m_last[std::size_t(i) % m_last.size()];
            pcm[i] = std::int16_t(shift > 3 ? 0 : last >> shift);
        }
        return samples;
    }

private:
    bool m_ulaw;
    std::vector<std::int16_t> m_last;
    int m_lost = 0;
};

} // namespace

std::unique_ptr<AudioEncoder> makeAudioEncoder(AudioCodecKind kind)
{
    switch (kind) {
    case AudioCodecKind::pcmu:
        return std::make_unique<G711Encoder>(true);
    case AudioCodecKind::pcma:
        return std::make_unique<G711Encoder>(false);
    case AudioCodecKind::opus:
        break;
    }
    return std::make_unique<OpusAudioEncoder>();
}

std::unique_ptr<AudioDecoder> makeAudioDecoder(AudioCodecKind kind)
{
    switch (kind) {
    case AudioCodecKind::pcmu:
        return std::make_unique<G711Decoder>(true);
    case AudioCodecKind::pcma:
        return std::make_unique<G711Decoder>(false);
    case AudioCodecKind::opus:
        break;
    }
    return std::make_unique<OpusAudioDecoder>();
}

// G.711 conversions after the ITU reference (bias 0x84 for μ-law, segment search for A-law).
std::uint8_t linearToUlaw(std::int16_t sample)
{
    constexpr int kBias = 0x84;
    constexpr int kClip = 32635;
    int value = sample;
    const int sign = value < 0 ? 0x80 : 0;
    if (value < 0)
        value = -value;
    value = std::min(value, kClip) + kBias;
    int exponent = 7;
    for (int mask = 0x4000; !(value & mask) && exponent > 0; mask >>= 1)
        --exponent;
    const int mantissa = (value >> (exponent + 3)) & 0x0f;
    return std::uint8_t(~(sign | (exponent << 4) | mantissa));
}

std::int16_t ulawToLinear(std::uint8_t code)
{
    const int value = ~code & 0xff;
    const int exponent = (value >> 4) & 0x07;
    const int mantissa = value & 0x0f;
    const int magnitude = ((mantissa << 3) + 0x84) << exponent;
    return std::int16_t((value & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

std::uint8_t linearToAlaw(std::int16_t sample)
{
    int value = sample >> 3; // 13 bits
    int mask = 0xd5;
    if (value < 0) {
        mask = 0x55;
        value = -value - 1;
    }
    int segment = 0;
    for (int end = 0x1f; segment < 8 && value > end; end = (end << 1) | 1)
        ++segment;
    if (segment >= 8)
        return std::uint8_t(0x7f ^ mask);
    const int code = (segment << 4) | ((segment < 2 ? value >> 1 : value >> segment) & 0x0f);
    return std::uint8_t(code ^ mask);
}

std::int16_t alawToLinear(std::uint8_t code)
{
    const int value = code ^ 0x55;
    const int segment = (value & 0x70) >> 4;
    int magnitude = (value & 0x0f) << 4;
    if (segment == 0)
        magnitude += 8;
    else
        magnitude = (magnitude + 0x108) << (segment - 1);
    return std::int16_t((value & 0x80) ? magnitude : -magnitude);
}

} // namespace qv::native
