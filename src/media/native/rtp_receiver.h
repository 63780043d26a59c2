#pragma once

#include "media/audio_codec.h"
#include "media/native/audio_coding.h"
#include "media/native/audio_stretch.h"
#include "media/native/jitter_buffer.h"
#include "media/native/rtp_dtmf.h"
#include "media/native/rtp_packet.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv::native {

/// What a call end received, readable from any thread.
struct ReceiveCounters
{
    std::atomic<std::uint64_t> packets { 0 };
    std::atomic<std::uint64_t> decoded { 0 }; ///< audio payloads decoded
    std::atomic<std::uint64_t> concealed { 0 }; ///< lost packets' time filled in, in frames
    std::atomic<std::uint64_t> recovered { 0 }; ///< lost frames rebuilt from the next packet
    std::atomic<std::uint64_t> tones { 0 };
    std::atomic<std::uint64_t> underruns { 0 }; ///< times the buffer ran dry
    std::atomic<std::uint64_t> shortenedSamples { 0 }; ///< taken out of the playout
    std::atomic<std::uint64_t> lengthenedSamples { 0 }; ///< added to the playout
};

/**
 * @brief The stream we receive: RTP packets into the jitter buffer as they arrive, decoded
 * as the speaker asks for audio, and telephone-events reported at their start.
 *
 * Packets of the agreed audio payload types are played; those of the telephone-event type
 * give digits; others are ignored. A new sender (SSRC) starts the buffer over. A lost frame
 * is rebuilt from the next packet when that one carries it again (Opus in-band FEC), and
 * concealed by the decoder otherwise. The playout keeps the pace the jitter buffer asks
 * for by taking pitch periods out of the decoded frames or putting them in (and by
 * shortening concealment), and notices when it stood still itself. What can wait is done
 * slowly, in the pauses of what is said: a process the machine starves now and then makes
 * its delay drift, not its voice stutter. Also keeps the counts of our RTCP receiver report.
 */
class RtpReceiver
{
public:
    struct Callbacks
    {
        std::function<void()> firstAudio;
        std::function<void(char tone)> tone;
        /// µs, monotonic: when packets arrive and the speaker asks (the system's when empty).
        std::function<std::int64_t()> clock;
    };

    RtpReceiver(AudioCodec codec, std::vector<int> audioPayloads, int dtmfPayload, int latencyMs,
        Callbacks callbacks, std::shared_ptr<ReceiveCounters> counters);

    /// One RTP packet, already decrypted.
    void onPacket(const std::uint8_t *packet, std::size_t size);
    /// Fills `samples` for the speaker: the far end's audio, concealment, or silence.
    void play(std::int16_t *pcm, int samples, bool audible);

    RtcpReceptionInfo reception();
    const JitterBuffer &buffer() const { return m_buffer; }
    /// The sender's timestamp of the next sample the speaker gets; none before playout.
    std::optional<std::uint32_t> playoutTimestamp() const;

private:
    /// Where a piece of the decoded audio came from in the sender's time.
    struct Piece
    {
        std::uint32_t timestamp = 0;
        int span = 0; ///< of the sender's time
        int samples = 0; ///< of audio, after stretching
    };

    std::int64_t now() const;
    void track(const RtpHeader &header, std::int64_t arrival);
    void decodeNext(int wanted, std::int64_t now);
    void decodeInto(const JitterBuffer::Output &next);
    void keepPace(const JitterBuffer::Output &next, std::int64_t now);
    void consume(int samples);

    AudioCodec m_codec;
    std::vector<int> m_audioPayloads;
    int m_dtmfPayload;
    Callbacks m_callbacks;
    std::shared_ptr<ReceiveCounters> m_counters;
    std::unique_ptr<AudioDecoder> m_decoder;
    JitterBuffer m_buffer;
    AudioStretch m_stretch;
    DtmfReceiver m_dtmf;
    std::vector<std::int16_t> m_frame; ///< the frame being decoded
    std::vector<std::int16_t> m_pcm; ///< decoded, not yet played
    std::size_t m_pcmRead = 0;
    std::vector<Piece> m_pieces; ///< of m_pcm from m_pcmRead on, oldest first
    int m_pieceRead = 0; ///< samples of the first piece already played
    int m_dryRun = 0; ///< samples concealed in a row while dry
    double m_paceAllowance = 0; ///< samples the pace may still change without hurry
    int m_paceWaited = 0; ///< samples played since the pace asked for a change it did not get
    bool m_heard = false;
    std::int64_t m_lastPlay = 0;
    int m_lastPlaySamples = 0;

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
