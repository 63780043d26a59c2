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
 * inbound with the peer's, any SSRC in either direction.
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
    bool isReady() const { return m_outbound && m_inbound; }

    /// Encrypts and authenticates in place; `size` grows by the tag. False on failure.
    bool protectRtp(std::uint8_t *packet, std::size_t &size);
    bool protectRtcp(std::uint8_t *packet, std::size_t &size);
    /// Checks and decrypts in place; `size` shrinks. False on a forged, replayed or bad packet.
    bool unprotectRtp(std::uint8_t *packet, std::size_t &size);
    bool unprotectRtcp(std::uint8_t *packet, std::size_t &size);

private:
    void release();

    srtp_ctx_t *m_outbound = nullptr;
    srtp_ctx_t *m_inbound = nullptr;
};

/// The most SRTP or SRTCP adds behind a packet (tag and SRTCP index).
constexpr std::size_t kSrtpMaxTrailer = 32;

} // namespace qv::native
