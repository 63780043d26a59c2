#pragma once

#include "media/audio_codec.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv::native {

/// Encodes mono 16-bit frames of one codec at its clock rate.
class AudioEncoder
{
public:
    virtual ~AudioEncoder() = default;
    /// Encodes `samples` (one whole frame); returns the payload size, or -1 on failure.
    virtual int encode(const std::int16_t *pcm, int samples, std::uint8_t *out, std::size_t capacity) = 0;
    /**
     * Whether each packet also carries the previous frame again, coarser, for a receiver to
     * rebuild it when that packet was lost (Opus in-band FEC), and the share of packets the
     * path is expected to lose, in percent, which sets how much of the rate that takes (none
     * at 0). Codecs without it ignore this.
     */
    virtual void setRedundancy(bool on, int expectedLossPercent)
    {
        (void)on;
        (void)expectedLossPercent;
    }
};

/// Decodes one codec's payloads to mono 16-bit samples at its clock rate, and conceals losses.
class AudioDecoder
{
public:
    virtual ~AudioDecoder() = default;
    /// The samples a payload holds; 0 when it is not one of this codec.
    virtual int packetSamples(const std::uint8_t *payload, std::size_t size) const = 0;
    /// Decodes one payload; returns the samples written (at most `capacity`), -1 on failure.
    virtual int decode(const std::uint8_t *payload, std::size_t size, std::int16_t *pcm, int capacity) = 0;
    /// Fills `samples` that were lost, continuing the last decoded audio; returns the samples written.
    virtual int conceal(std::int16_t *pcm, int samples) = 0;
    /**
     * Fills `samples` that were lost from the packet that followed them, when that packet
     * carries them again (Opus in-band FEC); conceals otherwise. Returns the samples written.
     */
    virtual int recover(const std::uint8_t *following, std::size_t size, std::int16_t *pcm, int samples)
    {
        (void)following;
        (void)size;
        return conceal(pcm, samples);
    }
    /// Whether a payload can carry the frame before it again (what recover() uses).
    virtual bool carriesLostFrame(const std::uint8_t *payload, std::size_t size) const
    {
        (void)payload;
        (void)size;
        return false;
    }
};

/// The Opus settings of calls: 48 kbit/s, mono, no DTX (as baresip sends), the transform layer
/// alone while no loss is expected; in-band FEC where the far end takes it, as much as the
/// losses it reports call for (AudioEncoder::setRedundancy).
constexpr int kOpusBitrate = 48000;

std::unique_ptr<AudioEncoder> makeAudioEncoder(AudioCodecKind kind);
std::unique_ptr<AudioDecoder> makeAudioDecoder(AudioCodecKind kind);

/// G.711 sample conversions (ITU-T G.711).
std::uint8_t linearToUlaw(std::int16_t sample);
std::int16_t ulawToLinear(std::uint8_t code);
std::uint8_t linearToAlaw(std::int16_t sample);
std::int16_t alawToLinear(std::uint8_t code);

} // namespace qv::native
