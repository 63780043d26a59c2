#pragma once

#include <QString>

namespace qv {

/**
 * @brief What webrtcbin can answer, found out from the offer's text before a call rings,
 * and the small edits that let it read offers of SIP phones.
 *
 * webrtcbin takes DTLS-SRTP with ICE and RTP and RTCP on one port only, reads the ICE credentials, the DTLS
 * fingerprint and role only inside a media section, and wants every media section named (a=mid). SIP phones
 * that do speak DTLS-SRTP and ICE (baresip, for one) put those attributes at the session level and name no
 * media; forWebrtc() repeats them where webrtcbin looks. Offers it cannot answer at all (plain RTP, SDES
 * keys, no codec of ours) are told by refusal(), with the line or the codec that decides it.
 */
class GstOfferCheck
{
public:
    /// What a media path takes beyond what webrtcbin takes.
    enum class Rtcp {
        muxedOnly, ///< RTP and RTCP on one port (webrtcbin)
        apartToo, ///< also RTCP on a second ICE component (the engine of our own)
    };
    /// Why a call's media cannot answer this offer (or take this answer), naming the SDP line
    /// or the codecs; empty when it can.
    static QString refusal(const QString &offer, Rtcp rtcp = Rtcp::muxedOnly);
    /// The offer (or answer) as webrtcbin reads it: the session-level ICE and DTLS attributes
    /// repeated in the audio section, and an a=mid (`mid`, "0" when empty) when the section
    /// has none.
    static QString forWebrtc(const QString &sdp, const QString &mid = {});
    /// Our answer fitted to the offer it answers: the offer's own DTLS-SRTP profile (webrtcbin
    /// always writes UDP/TLS/RTP/SAVPF), and no media name or bundle group when the offer
    /// named no media.
    static QString fitAnswer(const QString &answer, const QString &offer);
};

} // namespace qv
