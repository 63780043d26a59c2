#pragma once

#include <memory>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct x509_st X509;

namespace qv::native {

/// The fingerprint of a certificate as an SDP a=fingerprint line names it (RFC 8122).
struct DtlsFingerprint
{
    std::string algorithm; ///< "sha-256" (lower case)
    std::string value; ///< "AB:CD:..." (upper case)
};

/// The digest of a certificate with one of the SDP hash names; empty for an unknown name.
std::string certificateFingerprint(X509 *certificate, const std::string &algorithm);

/**
 * @brief The certificate of this process's DTLS handshakes, with the context they share.
 *
 * A self-signed ECDSA P-256 certificate made at start-up and never stored: the peer
 * checks it only against the fingerprint in our SDP, which travels over the signalling
 * connection. The context offers DTLS 1.2 with the SRTP profiles of calls (AES-GCM first,
 * AES-CM with HMAC-SHA1 after) and asks the peer for its certificate, which is checked
 * against the peer's fingerprint once the handshake is done.
 */
class DtlsIdentity
{
public:
    /// Makes a new identity; throws std::runtime_error when OpenSSL cannot.
    static std::shared_ptr<const DtlsIdentity> generate();
    ~DtlsIdentity();
    DtlsIdentity(const DtlsIdentity &) = delete;
    DtlsIdentity &operator=(const DtlsIdentity &) = delete;

    SSL_CTX *context() const { return m_context; }
    /// The sha-256 fingerprint of our certificate.
    DtlsFingerprint fingerprint() const { return { "sha-256", m_fingerprint }; }

private:
    DtlsIdentity() = default;

    SSL_CTX *m_context = nullptr;
    std::string m_fingerprint;
};

} // namespace qv::native
