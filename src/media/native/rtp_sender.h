#pragma once

#include "media/audio_codec.h"
#include "media/native/audio_coding.h"
#include "media/native/rtp_dtmf.h"
#include "media/native/rtp_packet.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv::native {

/**
 * @brief The stream we send: frames encoded into RTP packets, telephone-events in their
 * place while a tone plays, and the counts our RTCP reports carry.
 *
 * One call of frame() per packet time. The timestamp advances with every frame, sent or
 * not (mute, hold), so the far end's playout keeps its time. Packets go out through the
 * sink with room behind them for SRTP's tag. Where the far end takes it, each packet also
 * carries the frame before it (Opus in-band FEC) while the far end's reports tell of losses,
 * as much as they call for; none before the first report tells of any.
 */
class RtpSender
{
public:
    /// Takes one finished packet (buffer of kMaxPacketSize, `size` used).
    using PacketSink = std::function<void(std::uint8_t *packet, std::size_t size)>;

    /// `dtmfClockRate`: the clock of the agreed telephone-events (0: the codec's).
    RtpSender(AudioCodec codec, int dtmfPayload, std::uint32_t ssrc, int dtmfClockRate = 0);

    /**
     * Encodes and sends one frame, or a tone's events instead. `sendAudio` is off while muted
     * or held; `sendEvents` only while held (a muted agent still dials digits).
     */
    void frame(const std::int16_t *pcm, int samples, bool sendAudio, bool sendEvents, const PacketSink &sink);
    /// Queues tones; false when telephone-events were not agreed.
    bool queueTones(const std::string &tones, int durationMs, int gapMs, int frameSamples);
    /// Whether the far end takes in-band FEC (its SDP's "useinbandfec=1").
    void setRedundancy(bool on);
    /// A compound RTCP packet from the far end, already checked: its report on our stream
    /// sets the losses the FEC is made for.
    void onReport(const std::uint8_t *rtcp, std::size_t size);
    /// The losses the FEC is made for now, in percent (0: no redundancy goes out).
    int expectedLossPercent() const { return m_redundancy ? m_expectedLoss : 0; }

    /// What the next RTCP report says of this stream (a sender report if packets went out since the last).
    RtcpSenderInfo report();
    std::uint32_t ssrc() const { return m_ssrc; }
    std::uint64_t packetsSent() const { return m_packets; }

private:
    void send(const RtpHeader &header, const std::uint8_t *payload, std::size_t size, const PacketSink &sink);

    AudioCodec m_codec;
    int m_dtmfPayload;
    int m_dtmfClockRate;
    std::uint32_t m_ssrc;
    std::unique_ptr<AudioEncoder> m_encoder;
    DtmfSender m_dtmf;
    std::uint16_t m_sequence;
    std::uint32_t m_timestamp;
    bool m_firstPacket = true;
    bool m_redundancy = false;
    int m_expectedLoss = 0;
    bool m_sentSinceReport = false;
    std::uint64_t m_packets = 0;
    std::uint64_t m_octets = 0;
    std::uint8_t m_buffer[kMaxPacketSize];
};

} // namespace qv::native
