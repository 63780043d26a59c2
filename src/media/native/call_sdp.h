#pragma once

#include "media/audio_codec.h"
#include "media/media_session.h"
#include "media/native/dtls_identity.h"
#include "media/native/ice_transport.h"
#include "media/sdp_text.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qv::native {

/// What our media needs from the peer's offer or answer.
struct RemoteMedia
{
    // ICE
    std::string ufrag;
    std::string password;
    bool iceLite = false;
    std::vector<std::string> candidates; ///< "candidate:..." of the audio section
    std::string address; ///< c= of the audio section (or the session)
    std::uint16_t port = 0;
    std::uint16_t rtcpPort = 0;
    // DTLS
    std::vector<DtlsFingerprint> fingerprints;
    QString setup; ///< "actpass", "active", "passive" (empty: absent)
    // RTP
    QString proto; ///< of the m=audio line
    QString mid; ///< empty: none
    bool bundled = false; ///< the audio section is in a BUNDLE group
    bool rtcpMux = false;
    std::optional<AudioCodec> codec; ///< what answers this SDP: Opus, else PCMU or PCMA
    std::optional<TelephoneEventFormat> dtmf; ///< telephone-event with the codec (SdpText::telephoneEventFor)
    int opusFrameMs = 20; ///< what we send to this peer
    /// Its Opus decoder takes in-band FEC ("useinbandfec=1"): what we send carries it.
    bool opusFec = false;
    /// The senders (SSRC) its "a=ssrc" lines name for the audio.
    std::vector<std::uint32_t> ssrcs;
    MediaDirection direction = MediaDirection::sendrecv;
    /// The other sections (video, data) as "m=" lines, refused in our answer.
    QStringList otherSections;

    /// Reads an SDP; throws std::runtime_error when it has no audio section with ICE and DTLS.
    static RemoteMedia parse(const QString &sdp);
    /// The payload type this SDP gives the codec kind, if it offers it.
    static std::optional<int> payloadOf(const QString &sdp, AudioCodecKind kind);
};

/// What our SDP says.
struct LocalMedia
{
    quint64 sessionId = 0;
    quint64 version = 1;
    LocalIce ice;
    DtlsFingerprint fingerprint;
    QString setup = QStringLiteral("actpass");
    QString proto = QStringLiteral("UDP/TLS/RTP/SAVPF");
    QString mid = QStringLiteral("0");
    bool bundle = true;
    bool rtcpMux = true;
    AudioCodec codec;
    QList<TelephoneEventFormat> dtmf; ///< telephone-event formats; none: no events
    int packetTimeMs = 0; ///< 0: no a=ptime
    MediaDirection direction = MediaDirection::sendrecv;
    std::uint32_t ssrc = 0;
    QString cname;
    QStringList rejectedSections; ///< the peer's other sections, answered with port 0

    QString toSdp() const;
};

} // namespace qv::native
