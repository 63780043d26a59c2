/*
 * Encrypts outgoing and decrypts incoming RTP and RTCP through two libsrtp sessions, and limits
 * how many senders the inbound one holds streams for. start() builds both sessions or neither. An
 * incoming packet passes admits() by its SSRC, then libsrtp's authentication, and only then is its
 * sender entered in m_senders. That list is meant to mirror the inbound session's streams, so the
 * two are changed together; named senders are the exception, as they are listed before their first
 * packet.
 */
#include "media/native/srtp_session.h"

#include <srtp2/srtp.h>

#include <arpa/inet.h>

#include <algorithm>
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
    // The GCM and short-tag cases return with both policies set; the remaining profile leaves the
    // switch and takes the defaults below.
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

// Takes the key by value because the policy wants a pointer to writable bytes. The copy lives
// until srtp_create() has derived its session keys from it.
srtp_ctx_t *create(SrtpProfile profile, std::vector<std::uint8_t> key, srtp_ssrc_type_t direction)
{
    // The policy carries a bare pointer without a length, so a short key would be read past its
    // end. The sum is 16 + 14 = 30 bytes for the counter-mode profiles and 16 + 12 = 28 for GCM.
    if (key.size() != srtpKeyLength(profile) + srtpSaltLength(profile))
        return nullptr;
    srtp_policy_t policy {};
    setPolicies(policy, profile);
    policy.ssrc.type = direction;
    policy.key = key.data();
    // Reordering on the way and DTMF's repeated end packets stay within a window this size.
    policy.window_size = 1024;
    // libsrtp then refuses to protect a second packet under an index already used, which would
    // reuse keystream.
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
    // The profiles here are all AES-128.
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
    // Learnt senders go with the inbound session that held their streams. Named ones stay, so
    // setExpectedSsrcs() may come before start() and its names outlast a restart.
    m_senders.erase(
        std::remove_if(m_senders.begin(), m_senders.end(), [](const Sender &s) { return !s.named; }),
        m_senders.end());
    if (m_outbound)
        srtp_dealloc(m_outbound);
    if (m_inbound)
        srtp_dealloc(m_inbound);
    // Cleared so that a second release(), such as the destructor's after a failed start(), frees
    // nothing twice.
    m_outbound = nullptr;
    m_inbound = nullptr;
}

bool SrtpSession::start(const SrtpKeys &keys)
{
    release();
    ensureSrtpInitialised();
    m_outbound = create(keys.profile, keys.local, ssrc_any_outbound);
    m_inbound = create(keys.profile, keys.remote, ssrc_any_inbound);
    // One failed direction undoes the other as well, so isReady() never finds half a session.
    if (!isReady()) {
        release();
        return false;
    }
    return true;
}

bool SrtpSession::protectRtp(std::uint8_t *packet, std::size_t &size)
{
    // libsrtp takes the length as an int and changes it; `size` is written only on success, so a
    // failed call leaves it as it was.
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

void SrtpSession::setExpectedSsrcs(const std::vector<std::uint32_t> &ssrcs)
{
    for (const std::uint32_t ssrc : ssrcs) {
        // Counted anew for each id, since the loop itself adds names. Names from earlier calls are
        // kept and count towards the limit.
        const std::size_t named = std::size_t(
            std::count_if(m_senders.begin(), m_senders.end(), [](const Sender &s) { return s.named; }));
        if (named >= kMaxNamedSsrcs)
            return;
        const auto known = std::find_if(
            m_senders.begin(), m_senders.end(), [ssrc](const Sender &s) { return s.ssrc == ssrc; });
        // A sender already learnt from its packets is promoted in place: it keeps its stream and
        // frees one of the learnt places.
        if (known != m_senders.end())
            known->named = true;
        else
            m_senders.push_back({ ssrc, true, m_seen });
    }
}

bool SrtpSession::admits(std::uint32_t ssrc, int &replaces) const
{
    replaces = -1;
    std::size_t learnt = 0;
    int idlest = -1;
    for (std::size_t i = 0; i < m_senders.size(); ++i) {
        const Sender &sender = m_senders[i];
        if (sender.ssrc == ssrc)
            return true;
        if (sender.named)
            continue;
        ++learnt;
        // Silence is measured in inbound packets, not time: with m_seen at 1200, a sender last
        // seen at 700 may be replaced, one at 701 may not. Of those idle long enough, the longest
        // silent is picked.
        if (m_seen - sender.lastSeen >= kIdleSsrcPackets
            && (idlest < 0 || sender.lastSeen < m_senders[std::size_t(idlest)].lastSeen))
            idlest = int(i);
    }
    // Only learnt senders fill places. `replaces` stays -1 here even if an idle one was found, so
    // nobody is evicted while there is room.
    if (learnt < kMaxLearnedSsrcs)
        return true;
    replaces = idlest;
    return idlest >= 0;
}

bool SrtpSession::unprotect(std::uint8_t *packet, std::size_t &size, bool rtcp)
{
    // the sender's id: RTP's at byte 8, the first RTCP packet's at byte 4
    const std::size_t at = rtcp ? 4 : 8;
    // The id must be readable before libsrtp checks the packet: 12 bytes for RTP, 8 for RTCP.
    if (!m_inbound || size < at + 4)
        return false;
    const std::uint32_t ssrc = std::uint32_t(packet[at]) << 24 | std::uint32_t(packet[at + 1]) << 16
        | std::uint32_t(packet[at + 2]) << 8 | packet[at + 3];
    // Counted before admits(), so refused packets also age the learnt senders and a newcomer that
    // keeps sending can get a place in the end.
    ++m_seen;
    int replaces = -1;
    if (!admits(ssrc, replaces)) {
        ++m_refused;
        return false;
    }
    int length = int(size);
    const srtp_err_status_t status
        = rtcp ? srtp_unprotect_rtcp(m_inbound, packet, &length) : srtp_unprotect(m_inbound, packet, &length);
    if (status != srtp_err_status_ok)
        return false; // libsrtp keeps no stream for a packet that does not authenticate
    size = std::size_t(length);
    const auto known = std::find_if(
        m_senders.begin(), m_senders.end(), [ssrc](const Sender &s) { return s.ssrc == ssrc; });
    if (known != m_senders.end()) {
        known->lastSeen = m_seen;
        return true;
    }
    // The index is still valid because m_senders has not changed since admits(). Waiting for
    // authentication means a forged packet cannot push out a learnt sender.
    if (replaces >= 0) {
        Sender &old = m_senders[std::size_t(replaces)];
        // libsrtp looks streams up by SSRC in network byte order, while Sender holds it in host
        // order.
        srtp_remove_stream(m_inbound, htonl(old.ssrc));
        old = { ssrc, false, m_seen };
    } else {
        m_senders.push_back({ ssrc, false, m_seen });
    }
    return true;
}

bool SrtpSession::unprotectRtp(std::uint8_t *packet, std::size_t &size)
{
    return unprotect(packet, size, false);
}

// Shares the sender list with RTP, so RTCP alone also keeps a learnt sender from going idle.
bool SrtpSession::unprotectRtcp(std::uint8_t *packet, std::size_t &size)
{
    return unprotect(packet, size, true);
}

} // namespace qv::native
