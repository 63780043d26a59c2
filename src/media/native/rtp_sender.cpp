#include "media/native/rtp_sender.h"

#include "media/native/srtp_session.h"

#include <openssl/rand.h>

#include <cstring>

namespace qv::native {

namespace {

template<class T> T randomValue()
{
    T value {};
    RAND_bytes(reinterpret_cast<unsigned char *>(&value), sizeof value);
    return value;
}

} // namespace

RtpSender::RtpSender(AudioCodec codec, int dtmfPayload, std::uint32_t ssrc)
    : m_codec(codec)
    , m_dtmfPayload(dtmfPayload)
    , m_ssrc(ssrc)
    , m_encoder(makeAudioEncoder(codec.kind))
    , m_sequence(randomValue<std::uint16_t>())
    , m_timestamp(randomValue<std::uint32_t>())
{ }

bool RtpSender::queueTones(const std::string &tones, int durationMs, int gapMs, int frameSamples)
{
    if (m_dtmfPayload < 0)
        return false;
    m_dtmf.setClock(m_codec.clockRate(), frameSamples);
    m_dtmf.queue(tones, durationMs, gapMs);
    return true;
}

void RtpSender::frame(
    const std::int16_t *pcm, int samples, bool sendAudio, bool sendEvents, const PacketSink &sink)
{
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
        if (step.count > 0)
            return;
    }
    if (!sendAudio) {
        m_firstPacket = true; // the audio starts again with a marked packet (RFC 3551)
        return;
    }
    constexpr std::size_t room = kMaxPacketSize - kRtpHeaderSize - kSrtpMaxTrailer;
    std::uint8_t *payload = m_buffer + kRtpHeaderSize;
    const int size = m_encoder->encode(pcm, samples, payload, room);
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
    header.sequence = m_sequence++;
    header.ssrc = m_ssrc;
    writeRtpHeader(m_buffer, header);
    if (payload)
        std::memcpy(m_buffer + kRtpHeaderSize, payload, size);
    ++m_packets;
    m_octets += size;
    m_sentSinceReport = true;
    sink(m_buffer, kRtpHeaderSize + size);
}

RtcpSenderInfo RtpSender::report()
{
    RtcpSenderInfo info;
    info.ssrc = m_ssrc;
    info.ntpTime = ntpNow();
    info.rtpTime = m_timestamp;
    info.packets = std::uint32_t(m_packets);
    info.octets = std::uint32_t(m_octets);
    info.sending = m_sentSinceReport;
    m_sentSinceReport = false;
    return info;
}

} // namespace qv::native
