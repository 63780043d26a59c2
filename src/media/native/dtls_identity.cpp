/*
 * Makes the certificate and OpenSSL context that DTLS handshakes run on, and computes certificate
 * fingerprints. Generation goes from key to self-signed certificate to context, and either yields
 * a complete identity or throws. The same fingerprint function serves our own certificate, for the
 * SDP, and the peer's, which DtlsTransport compares with the expected values after the handshake.
 */
#include "media/native/dtls_identity.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <stdexcept>

namespace qv::native {

namespace {

constexpr long kValidityDays = 30;
// The profiles in our order of preference (the server picks by its own order).
constexpr char kSrtpProfiles[] = "SRTP_AEAD_AES_128_GCM:SRTP_AES128_CM_SHA1_80:SRTP_AES128_CM_SHA1_32";

// Names match in lower case only, so callers convert them first. Null for an unknown name ends as
// an empty fingerprint, which DtlsTransport takes as no match.
const EVP_MD *digestOf(const std::string &algorithm)
{
    if (algorithm == "sha-256")
        return EVP_sha256();
    if (algorithm == "sha-1")
        return EVP_sha1();
    if (algorithm == "sha-384")
        return EVP_sha384();
    if (algorithm == "sha-512")
        return EVP_sha512();
    if (algorithm == "sha-224")
        return EVP_sha224();
    return nullptr;
}

// The caller owns the certificate returned and keeps its own reference to the key. Null means that
// a step failed.
X509 *selfSigned(EVP_PKEY *key)
{
    X509 *certificate = X509_new();
    if (!certificate)
        return nullptr;
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear, the serial is encoded as a positive integer without an extra leading
    // byte.
    serial[0] &= 0x7f;
    BIGNUM *number = BN_bin2bn(serial, sizeof serial, nullptr);
    // The start lies a day back, so a peer whose clock runs up to a day behind still finds the
    // certificate valid; the whole span is 31 days.
    const bool ok = number && X509_set_version(certificate, X509_VERSION_3)
        && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate))
        && X509_gmtime_adj(X509_getm_notBefore(certificate), -24 * 3600)
        && X509_gmtime_adj(X509_getm_notAfter(certificate), kValidityDays * 24 * 3600)
        && X509_set_pubkey(certificate, key);
    BN_free(number);
    // Points into the certificate, so it is not freed here. Using it as issuer too makes the
    // certificate self-signed; signing comes last because it covers every field set before.
    X509_NAME *name = X509_get_subject_name(certificate);
    if (!ok
        || !X509_NAME_add_entry_by_txt(
            name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("telvano"), -1, -1, 0)
        || !X509_set_issuer_name(certificate, name) || !X509_sign(certificate, key, EVP_sha256())) {
        X509_free(certificate);
        return nullptr;
    }
    return certificate;
}

} // namespace

std::string certificateFingerprint(X509 *certificate, const std::string &algorithm)
{
    const EVP_MD *digest = digestOf(algorithm);
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!digest || !certificate || !X509_digest(certificate, digest, bytes, &size))
        return {};
    std::string text;
    // A sha-256 digest has 32 bytes: 64 digits and 31 colons, 95 characters within the 96
    // reserved.
    text.reserve(size * 3);
    char hex[4];
    for (unsigned int i = 0; i < size; ++i) {
        // Every byte but the last is followed by a colon; the buffer holds two digits, the colon
        // and the ending null.
        std::snprintf(hex, sizeof hex, i + 1 < size ? "%02X:" : "%02X", bytes[i]);
        text += hex;
    }
    return text;
}

std::shared_ptr<const DtlsIdentity> DtlsIdentity::generate()
{
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<DtlsIdentity> identity(new DtlsIdentity);
    // Each step runs only if the one before gave a result, so a failure falls through as null to
    // the clean-up below.
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *certificate = key ? selfSigned(key) : nullptr;
    SSL_CTX *context = certificate ? SSL_CTX_new(DTLS_method()) : nullptr;
    const bool ok = context && SSL_CTX_set_min_proto_version(context, DTLS1_2_VERSION)
        && SSL_CTX_use_certificate(context, certificate) && SSL_CTX_use_PrivateKey(context, key)
        && SSL_CTX_check_private_key(context)
        // (this one returns 0 on success)
        && SSL_CTX_set_tlsext_use_srtp(context, kSrtpProfiles) == 0;
    if (ok) {
        // Any certificate passes the chain check: what counts is its fingerprint, checked after.
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
            [](int, X509_STORE_CTX *) { return 1; });
        // OpenSSL then reads as much input as its buffer takes at once, not a record header first
        // and its body after.
        SSL_CTX_set_read_ahead(context, 1);
        identity->m_fingerprint = certificateFingerprint(certificate, "sha-256");
        // From here the identity owns the context; on failure it keeps null and the context is
        // freed below.
        identity->m_context = context;
    } else if (context) {
        SSL_CTX_free(context);
    }
    // The context holds its own references to certificate and key, so ours are released on success
    // and failure alike, before the throw.
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (!ok)
        throw std::runtime_error("the DTLS certificate could not be made");
    return identity;
}

DtlsIdentity::~DtlsIdentity()
{
    // Does nothing for an identity whose generation failed. Each SSL made from the context holds a
    // reference of its own.
    SSL_CTX_free(m_context);
}

} // namespace qv::native
