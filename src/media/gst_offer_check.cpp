/*
 * Judges a remote SDP by its audio section and edits SDP text on its way into and out of
 * webrtcbin. Each function parses the strings it is given afresh, so nothing is kept between
 * calls. refusal() only reads, forWebrtc() fills gaps in the audio section, and fitAnswer() shapes
 * our answer for the far end. fitAnswer() needs the offer as the far end wrote it: one that went
 * through forWebrtc() has an a=mid, so the answer's media name would stay in.
 */
#include "media/gst_offer_check.h"

#include "media/sdp_text.h"

namespace qv {

namespace {

// The name of the audio section that forWebrtc() adds to an offer that named none.
const QString kAddedMid = QStringLiteral("0");

// The attributes that may stand at the session level and that webrtcbin reads only in a
// media section.
const char *const kTransportAttributes[] = { "ice-ufrag", "ice-pwd", "ice-options", "fingerprint", "setup" };

// A match does not prove DTLS, since SDES offers use RTP/SAVP too; refusal() therefore also looks
// for a fingerprint.
bool isDtlsProfile(const QString &profile)
{
    // UDP/TLS/RTP/SAVP(F), and the RTP/SAVP(F) that earlier WebRTC offers wrote with DTLS
    return profile == QLatin1String("UDP/TLS/RTP/SAVPF") || profile == QLatin1String("UDP/TLS/RTP/SAVP")
        || profile == QLatin1String("RTP/SAVPF") || profile == QLatin1String("RTP/SAVP");
}

QString quoted(const QString &line)
{
    return QLatin1Char('"') + line + QLatin1Char('"');
}

} // namespace

// The first check that fails gives the reason, so the order matters: an RTP/AVP offer that also
// lacks ICE is reported as plain RTP.
QString GstOfferCheck::refusal(const QString &text, Rtcp rtcp)
{
    const SdpText sdp(text);
    const QString audio = sdp.audioLine();
    if (audio.isEmpty())
        return QStringLiteral("the offer has no audio section (m=audio)");
    if (sdp.audioPort() == 0)
        return QStringLiteral("the offer's audio is switched off: %1").arg(quoted(audio));
    const QString profile = sdp.audioProfile();
    const bool hasFingerprint = !sdp.attributeLine(QStringLiteral("fingerprint")).isEmpty();
    if (profile == QLatin1String("RTP/AVP") || profile == QLatin1String("RTP/AVPF"))
        return QStringLiteral("plain RTP without DTLS-SRTP in %1: the agent's media takes DTLS-SRTP with ICE "
                              "only (such a phone reaches the agent through the media relay)")
            .arg(quoted(audio));
    if (!isDtlsProfile(profile))
        return QStringLiteral("the transport %1 of %2 is not one the agent's media takes (UDP/TLS/RTP/SAVPF)")
            .arg(profile, quoted(audio));
    if (!hasFingerprint) {
        // Only the first two space-separated fields are quoted, because the reason is logged: the
        // third field of an a=crypto line holds the key itself.
        const QString crypto = sdp.attributeLine(QStringLiteral("crypto"));
        if (!crypto.isEmpty())
            return QStringLiteral("SRTP keys in the SDP (%1, SDES) without DTLS-SRTP (no a=fingerprint): "
                                  "the agent's media takes DTLS-SRTP only")
                .arg(quoted(crypto.section(QLatin1Char(' '), 0, 1)));
        return QStringLiteral("no a=fingerprint for %1: the offer has no DTLS-SRTP").arg(quoted(audio));
    }
    if (sdp.attributeLine(QStringLiteral("ice-ufrag")).isEmpty()
        || sdp.attributeLine(QStringLiteral("ice-pwd")).isEmpty())
        return QStringLiteral(
            "no ICE credentials (a=ice-ufrag, a=ice-pwd) for %1: the agent's media needs ICE")
            .arg(quoted(audio));
    if (rtcp == Rtcp::muxedOnly && sdp.attributeLine(QStringLiteral("rtcp-mux")).isEmpty()) {
        const QString rtcpLine = sdp.attributeLine(QStringLiteral("rtcp"));
        return QStringLiteral(
            "RTCP on a port of its own (no a=rtcp-mux%1) in %2: the agent's media carries RTP "
            "and RTCP on one port (RFC 5761) and cannot answer the second ICE component")
            .arg(rtcpLine.isEmpty() ? QString() : QStringLiteral(", \"%1\"").arg(rtcpLine), quoted(audio));
    }
    // An offer without a=setup passes here; forWebrtc() gives it the active role.
    const QString setup = sdp.attributeLine(QStringLiteral("setup"));
    if (setup == QLatin1String("a=setup:holdconn"))
        return QStringLiteral("%1: the offer holds the DTLS connection back").arg(quoted(setup));
    if (!sdp.answerCodec())
        return QStringLiteral("no audio codec of ours (Opus, PCMU, PCMA) among the offered formats: %1")
            .arg(sdp.audioFormats().join(QStringLiteral(", ")));
    return {};
}

QString GstOfferCheck::forWebrtc(const QString &text, const QString &mid)
{
    SdpText sdp(text);
    if (sdp.audioLine().isEmpty())
        return text;
    // Runs before the default role is added below: a session-level a=setup:passive is copied in
    // first, so no a=setup:active lands beside it.
    for (const char *name : kTransportAttributes) {
        const QString attribute = QLatin1String(name);
        // The section's own value overrides the session's, so it is kept and no second line is
        // added.
        if (sdp.audioHasAttribute(attribute))
            continue;
        const QString line = sdp.attributeLine(attribute);
        if (!line.isEmpty())
            sdp.addAudioLine(line);
    }
    // An SDP without a DTLS role is an active one (RFC 4145, section 4).
    if (!sdp.audioHasAttribute(QStringLiteral("setup")))
        sdp.addAudioLine(QStringLiteral("a=setup:active"));
    // An answer has to carry the mid of the offer it answers, which is what `mid` is for when the
    // far end's answer names none.
    if (!sdp.audioHasAttribute(QStringLiteral("mid")))
        sdp.addAudioLine(QStringLiteral("a=mid:") + (mid.isEmpty() ? kAddedMid : mid));
    return sdp.toString();
}

QString GstOfferCheck::fitAnswer(const QString &answer, const QString &offer)
{
    const SdpText theirs(offer);
    SdpText ours(answer);
    const QString profile = theirs.audioProfile();
    // An answer repeats the offer's transport: for an offer with RTP/SAVPF, our UDP/TLS/RTP/SAVPF
    // becomes RTP/SAVPF.
    if (isDtlsProfile(profile) && ours.audioProfile() != profile)
        ours.setAudioProfile(profile);
    if (!theirs.audioHasAttribute(QStringLiteral("mid"))) {
        // The group line goes along with the mid, since it refers to sections by that name.
        ours.removeAttribute(QStringLiteral("mid"));
        ours.removeAttribute(QStringLiteral("group"));
    }
    return ours.toString();
}

} // namespace qv
