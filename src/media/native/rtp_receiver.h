#pragma once

#include "media/audio_codec.h"
#include "media/native/audio_coding.h"
#include "media/native/jitter_buffer.h"
#include "media/native/rtp_dtmf.h"
#include "media/native/rtp_packet.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qv::native {

/// What a call end received, readable from any thread.
struct ReceiveCounters
{
    std::atomic<std::uint64_t> packets { 0 };
    std::atomic<std::uint64_t> decoded { 0 }; ///< audio payloads decoded
    std::atomic<std::uint64_t> concealed { 0 }; ///< lost packets' time filled in, in frames
    std::atomic<std::uint64_t> tones { 0 };
};

/**
 * @brief The stream we receive: RTP packets into the jitter buffer as they arrive, decoded
 * as the speaker asks for audio, and telephone-events reported at their start.
 *
 * Packets of the agreed audio payload types are played; those of the telephone-event type
 * give digits; others are ignored. A new sender (SSRC) starts the buffer over. Losses are
 * concealed by the decoder. Also keeps the counts of our RTCP receiver report.
 */
class RtpReceiver
{
public:
    struct Callbacks
    {
        std::function<void()> firstAudio;
        std::function<void(char tone)> tone;
    };

    RtpReceiver(AudioCodec codec, std::vector<int> audioPayloads, int dtmfPayload, int latencyMs,
        Callbacks callbacks, std::shared_ptr<ReceiveCounters> counters);

    /// One RTP packet, already decrypted.
    void onPacket(const std::uint8_t *packet, std::size_t size);
    /// Fills `samples` for the speaker: the far end's audio, concealment, or silence.
    void play(std::int16_t *pcm, int samples, bool audible);

    RtcpReceptionInfo reception();
    const JitterBuffer &buffer() const { return m_buffer; }

private:
    void track(const RtpHeader &header);
    void decodeNext(int wanted);

    AudioCodec m_codec;
    std::vector<int> m_audioPayloads;
    int m_dtmfPayload;
    Callbacks m_callbacks;
    std::shared_ptr<ReceiveCounters> m_counters;
    std::unique_ptr<AudioDecoder> m_decoder;
    JitterBuffer m_buffer;
    DtmfReceiver m_dtmf;
    std::vector<std::int16_t> m_pcm; ///< decoded, not yet played
    std::size_t m_pcmRead = 0;
    bool m_heard = false;

    // reception statistics (RFC 3550, appendix A)
    bool m_haveSource = false;
    std::uint32_t m_ssrc = 0;
    std::uint16_t m_maxSequence = 0;
    std::uint32_t m_cycles = 0;
    std::uint32_t m_baseSequence = 0;
    std::uint64_t m_received = 0;
    std::uint64_t m_expectedPrior = 0;
    std::uint64_t m_receivedPrior = 0;
    double m_jitter = 0;
    std::int64_t m_lastTransit = 0;
    bool m_haveTransit = false;
};

} // namespace qv::native
