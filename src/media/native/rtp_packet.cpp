/*
 * Reads and writes the RTP and RTCP wire formats on plain byte buffers, without keeping any state
 * between calls. A received datagram is first sorted by classifyDatagram(); parseRtp() then
 * locates the payload of an RTP packet, and rtcpHasBye() searches a compound RTCP packet. For
 * sending, writeRtpHeader() fills the fixed header and writeRtcpReport() builds a whole report.
 * Multi-byte fields go through the read and write helpers, which use network byte order and leave
 * bounds checks to their callers.
 */
#include "media/native/rtp_packet.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qv::native {

namespace {

std::uint16_t read16(const std::uint8_t *p)
{
    return std::uint16_t((p[0] << 8) | p[1]);
}

std::uint32_t read32(const std::uint8_t *p)
{
    // Each byte is widened before its shift, as shifting a promoted int by 24 could run into the
    // sign bit.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void write16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

void write32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

constexpr std::uint8_t kSenderReport = 200;
constexpr std::uint8_t kReceiverReport = 201;
constexpr std::uint8_t kSourceDescription = 202;
constexpr std::uint8_t kBye = 203;

} // namespace

DatagramKind classifyDatagram(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return DatagramKind::unknown;
    const std::uint8_t first = data[0];
    if (first <= 3)
        return DatagramKind::stun;
    if (first >= 20 && first <= 63)
        return DatagramKind::dtls;
    if (first >= 128 && first <= 191 && size >= 2) {
        // RTCP packet types 192-223 sit where RTP payload types 64-95 (with the marker) would
        const std::uint8_t type = data[1];
        // A sender report's type 200 would otherwise read as payload type 72 with the marker set.
        // Payload type 111 with the marker gives 239 and stays RTP.
        return type >= 192 && type <= 223 ? DatagramKind::rtcp : DatagramKind::rtp;
    }
    return DatagramKind::unknown;
}

std::optional<RtpHeader> parseRtp(const std::uint8_t *data, std::size_t size)
{
    if (size < kRtpHeaderSize || (data[0] >> 6) != 2)
        return std::nullopt;
    RtpHeader header;
    const bool padding = data[0] & 0x20;
    const bool extension = data[0] & 0x10;
    const std::size_t csrcs = data[0] & 0x0f;
    header.marker = data[1] & 0x80;
    header.payloadType = data[1] & 0x7f;
    header.sequence = read16(data + 2);
    header.timestamp = read32(data + 4);
    header.ssrc = read32(data + 8);
    // Each contributing source adds four bytes: with two of them the header ends at 20.
    std::size_t offset = kRtpHeaderSize + 4 * csrcs;
    if (extension) {
        if (offset + 4 > size)
            return std::nullopt;
        // The extension's length field counts 32-bit words after its own four-byte header, so a
        // value of 1 skips 8 bytes.
        offset += 4 + 4 * std::size_t(read16(data + offset + 2));
    }
    // Covers both the contributing sources and the extension, and keeps the payload size below
    // from wrapping around.
    if (offset > size)
        return std::nullopt;
    std::size_t end = size;
    if (padding) {
        // The last byte tells how many padding bytes there are, itself included, so 0 is invalid.
        // Padding may use up the whole payload but must not reach into the header.
        const std::size_t pad = data[size - 1];
        if (pad == 0 || offset + pad > size)
            return std::nullopt;
        end -= pad;
    }
    header.payloadOffset = offset;
    header.payloadSize = end - offset;
    return header;
}

// The buffer must have room for 12 bytes, as no size is passed to check against.
std::size_t writeRtpHeader(std::uint8_t *out, const RtpHeader &header)
{
    out[0] = 0x80;
    out[1] = std::uint8_t((header.marker ? 0x80 : 0) | (header.payloadType & 0x7f));
    write16(out + 2, header.sequence);
    write32(out + 4, header.timestamp);
    write32(out + 8, header.ssrc);
    return kRtpHeaderSize;
}

std::size_t writeRtcpReport(std::uint8_t *out, std::size_t capacity, const RtcpSenderInfo &sender,
    const RtcpReceptionInfo &reception, const std::string &cname)
{
    const bool block = reception.ssrc != 0;
    // The report takes 8 bytes, plus 20 of sender data and 24 for a report block: 52 when both are
    // present.
    const std::size_t reportSize = 8 + (sender.sending ? 20 : 0) + (block ? 24 : 0);
    // The item's length field is one byte, so a longer name is cut to 255.
    const std::size_t cnameSize = std::min<std::size_t>(cname.size(), 255);
    // SDES: header, SSRC, CNAME item (type, length, text), end, padded to 32 bits
    const std::size_t sdesSize = (8 + 2 + cnameSize + 1 + 3) / 4 * 4;
    // Checked before the first write, so a buffer that is too small is left untouched.
    if (reportSize + sdesSize > capacity)
        return 0;
    std::uint8_t *p = out;
    p[0] = std::uint8_t(0x80 | (block ? 1 : 0));
    p[1] = sender.sending ? kSenderReport : kReceiverReport;
    // RTCP lengths count 32-bit words minus one: 52 bytes are written as 12.
    write16(p + 2, std::uint16_t(reportSize / 4 - 1));
    write32(p + 4, sender.ssrc);
    p += 8;
    if (sender.sending) {
        write32(p, std::uint32_t(sender.ntpTime >> 32));
        write32(p + 4, std::uint32_t(sender.ntpTime));
        write32(p + 8, sender.rtpTime);
        write32(p + 12, sender.packets);
        write32(p + 16, sender.octets);
        p += 20;
    }
    if (block) {
        write32(p, reception.ssrc);
        // The field is a signed 24-bit number, so the value is limited to that range before its
        // low bits are taken; -1 becomes 0xffffff.
        const std::uint32_t lost = std::uint32_t(std::clamp(reception.cumulativeLost, -0x800000, 0x7fffff));
        write32(p + 4, (std::uint32_t(reception.fractionLost) << 24) | (lost & 0xffffff));
        write32(p + 8, reception.highestSequence);
        write32(p + 12, reception.jitter);
        write32(p + 16, 0); // no sender report of theirs kept: LSR and DLSR 0
        write32(p + 20, 0);
        p += 24;
    }
    // The zeros also serve as the end of the item list and as padding. A five-character name needs
    // 8 + 2 + 5 + 1 = 16 bytes, one of six characters is padded to 20.
    std::memset(p, 0, sdesSize);
    p[0] = 0x81;
    p[1] = kSourceDescription;
    write16(p + 2, std::uint16_t(sdesSize / 4 - 1));
    write32(p + 4, sender.ssrc);
    p[8] = 1; // CNAME
    p[9] = std::uint8_t(cnameSize);
    std::memcpy(p + 10, cname.data(), cnameSize);
    return reportSize + sdesSize;
}

bool rtcpHasBye(const std::uint8_t *data, std::size_t size)
{
    std::size_t offset = 0;
    while (offset + 4 <= size) {
        const std::uint8_t *p = data + offset;
        if ((p[0] >> 6) != 2)
            return false;
        if (p[1] == kBye)
            return true;
        // Moves on by at least four bytes even for a length of 0, so the loop ends on any input. A
        // packet claiming more than the buffer holds ends it as well.
        offset += 4 * (std::size_t(read16(p + 2)) + 1);
    }
    return false;
}

std::uint64_t ntpNow()
{
    using namespace std::chrono;
    constexpr std::uint64_t kUnixToNtp = 2208988800ULL;
    const auto since = system_clock::now().time_since_epoch();
    const auto secs = duration_cast<seconds>(since);
    // Scales the rest of the second to 2^32 parts: half a second gives 0x80000000. With fewer than
    // 10^9 nanoseconds the product fits in 64 bits.
    const std::uint64_t fraction
        = std::uint64_t(duration_cast<nanoseconds>(since - secs).count()) * (1ULL << 32) / 1000000000ULL;
    return ((std::uint64_t(secs.count()) + kUnixToNtp) << 32) | fraction;
}

} // namespace qv::native
