#include "media/native/srtp_session.h"

#include <srtp2/srtp.h>

#include <mutex>

namespace qv::native {

namespace {

void ensureSrtpInitialised()
{
    // Another user in the process (GStreamer's SRTP elements) may have set libsrtp up already:
    // a second srtp_init() then fails on its debug module although everything works. Whether
    // it does shows in srtp_create().
    static std::once_flag once;
    std::call_once(once, [] { (void)srtp_init(); });
}

void setPolicies(srtp_policy_t &policy, SrtpProfile profile)
{
    switch (profile) {
    case SrtpProfile::aeadAes128Gcm:
        srtp_crypto_policy_set_aes_gcm_128_16_auth(&policy.rtp);
        srtp_crypto_policy_set_aes_gcm_128_16_auth(&policy.rtcp);
        return;
    case SrtpProfile::aes128CmSha1_32:
        // the short tag is for SRTP only: SRTCP keeps 80 bits (RFC 5764, 4.1.2)
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy.rtp);
        srtp_crypto_policy_set_rtp_default(&policy.rtcp);
        return;
    case SrtpProfile::aes128CmSha1_80:
        break;
    }
    srtp_crypto_policy_set_rtp_default(&policy.rtp);
    srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
}

srtp_ctx_t *create(SrtpProfile profile, std::vector<std::uint8_t> key, srtp_ssrc_type_t direction)
{
    if (key.size() != srtpKeyLength(profile) + srtpSaltLength(profile))
        return nullptr;
    srtp_policy_t policy {};
    setPolicies(policy, profile);
    policy.ssrc.type = direction;
    policy.key = key.data();
    // Reordering on the way and DTMF's repeated end packets stay within a window this size.
    policy.window_size = 1024;
    policy.allow_repeat_tx = 0;
    policy.next = nullptr;
    srtp_t session = nullptr;
    if (srtp_create(&session, &policy) != srtp_err_status_ok)
        return nullptr;
    return session;
}

} // namespace

std::size_t srtpKeyLength(SrtpProfile)
{
    return 16;
}

std::size_t srtpSaltLength(SrtpProfile profile)
{
    return profile == SrtpProfile::aeadAes128Gcm ? 12 : 14;
}

SrtpSession::~SrtpSession()
{
    release();
}

void SrtpSession::release()
{
    if (m_outbound)
        srtp_dealloc(m_outbound);
    if (m_inbound)
        srtp_dealloc(m_inbound);
    m_outbound = nullptr;
    m_inbound = nullptr;
}

bool SrtpSession::start(const SrtpKeys &keys)
{
    release();
    ensureSrtpInitialised();
    m_outbound = create(keys.profile, keys.local, ssrc_any_outbound);
    m_inbound = create(keys.profile, keys.remote, ssrc_any_inbound);
    if (!isReady()) {
        release();
        return false;
    }
    return true;
}

bool SrtpSession::protectRtp(std::uint8_t *packet, std::size_t &size)
{
    int length = int(size);
    if (!m_outbound || srtp_protect(m_outbound, packet, &length) != srtp_err_status_ok)
        return false;
    size = std::size_t(length);
    return true;
}

bool SrtpSession::protectRtcp(std::uint8_t *packet, std::size_t &size)
{
    int length = int(size);
    if (!m_outbound || srtp_protect_rtcp(m_outbound, packet, &length) != srtp_err_status_ok)
        return false;
    size = std::size_t(length);
    return true;
}

bool SrtpSession::unprotectRtp(std::uint8_t *packet, std::size_t &size)
{
    int length = int(size);
    if (!m_inbound || srtp_unprotect(m_inbound, packet, &length) != srtp_err_status_ok)
        return false;
    size = std::size_t(length);
    return true;
}

bool SrtpSession::unprotectRtcp(std::uint8_t *packet, std::size_t &size)
{
    int length = int(size);
    if (!m_inbound || srtp_unprotect_rtcp(m_inbound, packet, &length) != srtp_err_status_ok)
        return false;
    size = std::size_t(length);
    return true;
}

} // namespace qv::native
