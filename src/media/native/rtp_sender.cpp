/*
 * Turns PCM frames and queued tones into RTP packets and adapts the encoder's redundancy to
 * reported losses. Each call of frame() takes its timestamp first, then lets a queued tone go
 * before audio; both ways end in send(), which numbers the packet, counts it and hands it to the
 * sink. The packet is built in the one m_buffer, so a sink must be done with the bytes when it
 * returns. onReport() feeds losses back into the encoder, and report() reads the counts send()
 * keeps.
 */
#include "media/native/rtp_sender.h"

#include "media/native/srtp_session.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

namespace qv::native {

namespace {

// The losses in-band FEC is made for follow the far end's reports from none (a clean path
// sends no redundancy and pays nothing for it), up to a bound.
constexpr int kMostLossPercent = 30;

// Big-endian, as RTCP puts its fields on the wire; the caller must have checked that four bytes
// are there.
std::uint32_t read32(const std::uint8_t *data)
{
    return std::uint32_t(data[0]) << 24 | std::uint32_t(data[1]) << 16 | std::uint32_t(data[2]) << 8
        | data[3];
}

// Writes raw bytes over the value, so it suits plain integers only. The constructor draws the
// first sequence number and timestamp from it, which RFC 3550 wants to be unpredictable.
template<class T> T randomValue()
{
    T value {};
    RAND_bytes(reinterpret_cast<unsigned char *>(&value), sizeof value);
    return value;
}

} // namespace

RtpSender::RtpSender(AudioCodec codec, int dtmfPayload, std::uint32_t ssrc, int dtmfClockRate)
    : m_codec(codec)
    , m_dtmfPayload(dtmfPayload)
    , m_dtmfClockRate(dtmfClockRate)
    , m_ssrc(ssrc)
    , m_encoder(makeAudioEncoder(codec.kind))
    , m_sequence(randomValue<std::uint16_t>())
    , m_timestamp(randomValue<std::uint32_t>())
{ }

bool RtpSender::queueTones(const std::string &tones, int durationMs, int gapMs, int frameSamples)
{
    if (m_dtmfPayload < 0)
        return false;
    // The clock is set before the tones are queued, with the frame size that frame() will be
    // called with.
    m_dtmf.setClock(m_codec.clockRate(), frameSamples, m_dtmfClockRate);
    m_dtmf.queue(tones, durationMs, gapMs);
    return true;
}

void RtpSender::setRedundancy(bool on)
{
    m_redundancy = on;
    // Starts again from no loss, so an estimate from before the switch does not carry over; the
    // next report raises it.
    m_expectedLoss = 0;
    m_encoder->setRedundancy(on, m_expectedLoss);
}

void RtpSender::onReport(const std::uint8_t *rtcp, std::size_t size)
{
    if (!m_redundancy)
        return;
    // sender (200) and receiver (201) reports of the compound packet; blocks of 24 bytes
    std::size_t offset = 0;
    while (offset + 8 <= size) {
        const std::uint8_t *packet = rtcp + offset;
        // The length field counts 32-bit words less one: a receiver report with one block says 7,
        // which gives 7 * 4 + 4 = 32 bytes. The result is at least 4, so the walk always moves on.
        const std::size_t length = (std::size_t(packet[2]) << 8 | packet[3]) * 4 + 4;
        if ((packet[0] >> 6) != 2 || offset + length > size)
            return;
        const int blocks = packet[0] & 0x1f;
        // Report blocks start after the sender info in a sender report (28) and right after the
        // reporter's SSRC in a receiver report (8). Other packet types get 0, which skips the loop
        // but still steps over the packet.
        const std::size_t first = packet[1] == 200 ? 28 : packet[1] == 201 ? 8 : 0;
        for (int i = 0; first > 0 && i < blocks && first + std::size_t(i + 1) * 24 <= length; ++i) {
            const std::uint8_t *block = packet + first + std::size_t(i) * 24;
            if (read32(block) != m_ssrc)
                continue;
            // quicker to follow rising losses than falling ones; a loss of a packet in a report's
            // interval counts (the fraction rounded up), and none falls back to none
            const int reported = (block[4] * 100 + 255) / 256;
            // A rise is taken at once, a fall by a quarter of the way, rounded down: from 10 with
            // reports of 0 it goes 7, 5, 3, 2, 1, 0. The rounding is what lets it reach 0.
            const int next = reported > m_expectedLoss ? reported : (m_expectedLoss * 3 + reported) / 4;
            const int loss = std::clamp(next, 0, kMostLossPercent);
            if (loss != m_expectedLoss) {
                m_expectedLoss = loss;
                m_encoder->setRedundancy(true, loss);
            }
        }
        offset += length;
    }
}

void RtpSender::frame(
    const std::int16_t *pcm, int samples, bool sendAudio, bool sendEvents, const PacketSink &sink)
{
    // Taken before the advance, so audio and tone steps carry the time at which this frame starts,
    // and every return below leaves the clock already moved on.
    const std::uint32_t timestamp = m_timestamp;
    m_timestamp += std::uint32_t(samples);
    if (!sendEvents)
        m_dtmf.clear();
    if (!m_dtmf.isIdle()) {
        const DtmfSender::Step step = m_dtmf.step(timestamp);
        for (std::size_t i = 0; i < step.count; ++i) {
            const auto &packet = step.packets[i];
            RtpHeader header;
            header.marker = packet.marker;
            header.payloadType = std::uint8_t(m_dtmfPayload);
            header.timestamp = packet.timestamp;
            std::uint8_t payload[kTelephoneEventSize];
            writeTelephoneEvent(payload, packet.event);
            send(header, payload, sizeof payload, sink);
        }
        // A step without packets falls through, and the frame goes out as audio.
        if (step.count > 0)
            return;
    }
    if (!sendAudio) {
        m_firstPacket = true; // the audio starts again with a marked packet (RFC 3551)
        return;
    }
    constexpr std::size_t room = kMaxPacketSize - kRtpHeaderSize - kSrtpMaxTrailer;
    // The encoder writes straight behind the space for the header, so send() gets no payload
    // pointer and copies nothing.
    std::uint8_t *payload = m_buffer + kRtpHeaderSize;
    const int size = m_encoder->encode(pcm, samples, payload, room);
    // Nothing is sent and no sequence number is used up, so the far end sees no loss; a pending
    // marker waits for the next audio packet.
    if (size <= 0)
        return;
    RtpHeader header;
    header.marker = m_firstPacket;
    header.payloadType = std::uint8_t(m_codec.payload);
    header.timestamp = timestamp;
    m_firstPacket = false;
    send(header, nullptr, std::size_t(size), sink);
}

void RtpSender::send(
    const RtpHeader &base, const std::uint8_t *payload, std::size_t size, const PacketSink &sink)
{
    RtpHeader header = base;
    // Tones and audio share this one sequence, which wraps from 65535 to 0.
    header.sequence = m_sequence++;
    header.ssrc = m_ssrc;
    writeRtpHeader(m_buffer, header);
    if (payload)
        std::memcpy(m_buffer + kRtpHeaderSize, payload, size);
    ++m_packets;
    // Payload bytes only, without header or SRTP tag, as RTCP's octet count is defined.
    m_octets += size;
    m_sentSinceReport = true;
    sink(m_buffer, kRtpHeaderSize + size);
}

RtcpSenderInfo RtpSender::report()
{
    RtcpSenderInfo info;
    info.ssrc = m_ssrc;
    info.ntpTime = ntpNow();
    // The timestamp the next frame will carry, paired with the wall clock read just before.
    info.rtpTime = m_timestamp;
    info.packets = std::uint32_t(m_packets);
    info.octets = std::uint32_t(m_octets);
    info.sending = m_sentSinceReport;
    // Reading the report clears the flag, so call this once for each report that goes out.
    m_sentSinceReport = false;
    return info;
}

} // namespace qv::native
