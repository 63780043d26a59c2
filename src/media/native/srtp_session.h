#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct srtp_ctx_t_ srtp_ctx_t;

namespace qv::native {

/// The SRTP protection profiles of DTLS-SRTP (RFC 5764, RFC 7714), by their registered ids.
enum class SrtpProfile : std::uint16_t {
    aes128CmSha1_80 = 0x0001,
    aes128CmSha1_32 = 0x0002,
    aeadAes128Gcm = 0x0007
};

/// Master key and salt lengths of a profile.
std::size_t srtpKeyLength(SrtpProfile profile);
std::size_t srtpSaltLength(SrtpProfile profile);

/// The keying of one direction pair, as DTLS exported it.
struct SrtpKeys
{
    SrtpProfile profile = SrtpProfile::aes128CmSha1_80;
    std::vector<std::uint8_t> local; ///< master key then salt, for what we send
    std::vector<std::uint8_t> remote; ///< for what we receive
};

/**
 * @brief SRTP and SRTCP protection of one transport (libsrtp2): outbound with our key,
 * inbound with the peer's.
 *
 * libsrtp keeps a stream (memory, and a step of every later look-up) for each sender id
 * (SSRC) it decrypts. Inbound, only the senders the negotiation named and the first few
 * others whose packets authenticate (kMaxLearnedSsrcs) are decrypted; packets of any other
 * SSRC are refused before decryption. A learnt sender that has been silent for a while
 * (kIdleSsrcPackets inbound packets, refused ones too) may give its place to a new one, as a
 * far end that switches its source does; the place's stream is released then.
 *
 * Buffers passed to protect() need room for the tag behind the packet
 * (kSrtpMaxTrailer bytes). Not thread-safe.
 */
class SrtpSession
{
public:
    SrtpSession() = default;
    ~SrtpSession();
    SrtpSession(const SrtpSession &) = delete;
    SrtpSession &operator=(const SrtpSession &) = delete;

    /// Sets up both directions; false (nothing usable) on a bad key.
    bool start(const SrtpKeys &keys);
    /// The senders the negotiation named: always decrypted (the first kMaxNamedSsrcs).
    void setExpectedSsrcs(const std::vector<std::uint32_t> &ssrcs);
    bool isReady() const { return m_outbound && m_inbound; }

    /// Encrypts and authenticates in place; `size` grows by the tag. False on failure.
    bool protectRtp(std::uint8_t *packet, std::size_t &size);
    bool protectRtcp(std::uint8_t *packet, std::size_t &size);
    /// Checks and decrypts in place; `size` shrinks. False on a forged, replayed or bad packet.
    bool unprotectRtp(std::uint8_t *packet, std::size_t &size);
    bool unprotectRtcp(std::uint8_t *packet, std::size_t &size);

    /// Packets refused before decryption for their sender id.
    std::uint64_t refusedPackets() const { return m_refused; }
    /// The senders that inbound streams are kept for.
    std::size_t inboundSenders() const { return m_senders.size(); }

private:
    struct Sender
    {
        std::uint32_t ssrc = 0;
        bool named = false;
        std::uint64_t lastSeen = 0; ///< m_seen when its last packet came
    };

    void release();
    /// Whether a packet of this sender may be decrypted; the index of the place it would
    /// take when it is new (-1: it has one, or a free place is left).
    bool admits(std::uint32_t ssrc, int &replaces) const;
    bool unprotect(std::uint8_t *packet, std::size_t &size, bool rtcp);

    srtp_ctx_t *m_outbound = nullptr;
    srtp_ctx_t *m_inbound = nullptr;
    std::vector<Sender> m_senders;
    std::uint64_t m_seen = 0; ///< inbound packets, refused ones too
    std::uint64_t m_refused = 0;
};

/// Senders learnt from their packets beyond those the negotiation named.
constexpr std::size_t kMaxLearnedSsrcs = 4;
constexpr std::size_t kMaxNamedSsrcs = 8;
/// Inbound packets after which a silent learnt sender may be replaced.
constexpr std::uint64_t kIdleSsrcPackets = 500;

/// The most SRTP or SRTCP adds behind a packet (tag and SRTCP index).
constexpr std::size_t kSrtpMaxTrailer = 32;

} // namespace qv::native
