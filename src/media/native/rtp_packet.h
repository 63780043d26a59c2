#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qv::native {

/// What a datagram on a call's transport is, by its first byte (RFC 7983) and, for RTP and
/// RTCP sharing a port (RFC 5761), by the payload-type byte.
enum class DatagramKind { stun, dtls, rtp, rtcp, unknown };

DatagramKind classifyDatagram(const std::uint8_t *data, std::size_t size);

/// The fixed part of an RTP header (RFC 3550) and where the payload lies.
struct RtpHeader
{
    bool marker = false;
    std::uint8_t payloadType = 0;
    std::uint16_t sequence = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t ssrc = 0;
    std::size_t payloadOffset = 0; ///< after CSRCs and the header extension
    std::size_t payloadSize = 0; ///< without padding
};

/// Reads an RTP packet; nothing when it is not a well-formed version 2 packet.
std::optional<RtpHeader> parseRtp(const std::uint8_t *data, std::size_t size);
/// Writes the 12-byte header (no CSRC, no extension); returns its size.
std::size_t writeRtpHeader(std::uint8_t *out, const RtpHeader &header);

constexpr std::size_t kRtpHeaderSize = 12;
/// Room for the longest packet a call sends or takes, with SRTP's tag.
constexpr std::size_t kMaxPacketSize = 1500;

/// What the sender of a stream reports in its RTCP sender report.
struct RtcpSenderInfo
{
    std::uint32_t ssrc = 0;
    std::uint64_t ntpTime = 0; ///< NTP format: seconds since 1900 in the high 32 bits
    std::uint32_t rtpTime = 0;
    std::uint32_t packets = 0;
    std::uint32_t octets = 0;
    bool sending = false; ///< a receiver report when nothing was sent since the last report
};

/// What we report about the stream we receive (one report block).
struct RtcpReceptionInfo
{
    std::uint32_t ssrc = 0; ///< 0: no stream received yet, no report block
    std::uint8_t fractionLost = 0;
    std::int32_t cumulativeLost = 0;
    std::uint32_t highestSequence = 0; ///< extended
    std::uint32_t jitter = 0;
};

/**
 * Writes a compound RTCP packet: a sender report (or a receiver report) and an SDES
 * packet with the CNAME; returns its size (0 if `capacity` is too small).
 */
std::size_t writeRtcpReport(std::uint8_t *out, std::size_t capacity, const RtcpSenderInfo &sender,
    const RtcpReceptionInfo &reception, const std::string &cname);

/// True when the compound packet carries a BYE from its sender.
bool rtcpHasBye(const std::uint8_t *data, std::size_t size);

/// The current time in the NTP format RTCP uses.
std::uint64_t ntpNow();

} // namespace qv::native
