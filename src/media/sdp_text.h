#pragma once

#include "media/audio_codec.h"
#include "media/media_session.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

/// One telephone-event format (RFC 4733) of an audio section: its payload type and clock rate.
struct TelephoneEventFormat
{
    int payload = 101;
    int clockRate = 8000;

    bool operator==(const TelephoneEventFormat &) const = default;
};

/// The telephone-event payload type we give the 8 kHz events beside the codec's own rate, as
/// WebRTC stacks offer them (desk phones, gateways and baresip take events at 8 kHz only).
constexpr int kNarrowbandEventPayload = 126;

/**
 * @brief Line-level edits of one SDP text with a single audio section.
 *
 * The engine negotiates through webrtcbin, which knows neither telephone-events nor
 * re-offers that only change the direction; these helpers make those edits on the text.
 * Lines are joined with CRLF as SDP requires.
 */
class SdpText
{
public:
    explicit SdpText(const QString &sdp);

    QString toString() const;

    /// The payload type of "telephone-event/<clockRate>" in the audio section, if any.
    std::optional<int> telephoneEventPayload(int clockRate = 48000) const;
    /**
     * The telephone-event format that goes with a codec of `codecClockRate`: the one at that
     * rate, else the first one the audio section names, at its own rate (a phone that sends
     * its events at 8 kHz beside Opus); absent when it names none.
     */
    std::optional<TelephoneEventFormat> telephoneEventFor(int codecClockRate) const;
    /// The payload type of "opus/48000" in the audio section, if any.
    std::optional<int> opusPayload() const;
    /**
     * The codec that answers this offer: Opus when it is offered, otherwise the first
     * G.711 codec (PCMU or PCMA, by rtpmap or by its static payload type) in the order of
     * the audio section's formats; absent when the offer has neither.
     */
    std::optional<AudioCodec> answerCodec() const;
    /// Adds the telephone-event format (events 0-16) to the audio section unless present.
    void addTelephoneEvent(int payload, int clockRate = 48000);
    /// The telephone-event formats an offer with a codec of `codecClockRate` names: 101 at
    /// the codec's rate and, beside a wideband codec, kNarrowbandEventPayload at 8 kHz.
    static QList<TelephoneEventFormat> offeredTelephoneEvents(int codecClockRate);
    /// The format of an answer to such an offer that events go with (one of those rates).
    std::optional<TelephoneEventFormat> answeredTelephoneEvent(int codecClockRate) const;

    /// The packet time in ms the audio section asks for (a=ptime), if any.
    std::optional<int> packetTime() const;
    /// The longest packet time in ms the audio section accepts (a=maxptime), if any.
    std::optional<int> maxPacketTime() const;
    /// Sets the packet time of the audio section (replaces the one there).
    void setPacketTime(int ms);
    /**
     * The Opus frame in ms to send to the author of this SDP: the longest Opus frame
     * (10, 20, 40, 60 ms) that is neither above the packet time it asks for (20 ms when it
     * names none) nor above its maximum.
     */
    int opusSendFrameMs() const;

    /// The direction of the audio section (session level as the fallback, sendrecv by default).
    MediaDirection direction() const;
    void setDirection(MediaDirection direction);

    /// The DTLS role attribute ("actpass", "active", "passive"), empty when absent.
    QString setupRole() const;
    void setSetupRole(const QString &role);

    QString iceUfrag() const;
    /// Increments the session version of the origin line.
    void bumpVersion();

    /// The m=audio line as it stands, empty when there is none.
    QString audioLine() const;
    /// The transport profile of the audio section ("UDP/TLS/RTP/SAVPF", "RTP/AVP"...).
    QString audioProfile() const;
    void setAudioProfile(const QString &profile);
    /// The port of the audio section; 0 when it is switched off or absent.
    int audioPort() const;
    /// The formats of the audio section with their rtpmap names ("9 G722/8000"), in order.
    QStringList audioFormats() const;
    /// The first line "a=<name>" or "a=<name>:..." of the audio section, else of the session
    /// level (where both apply to the section), or an empty text.
    QString attributeLine(const QString &name) const;
    /// Whether the audio section itself carries "a=<name>".
    bool audioHasAttribute(const QString &name) const;
    /// Adds a line to the audio section, after its m= and c= lines.
    void addAudioLine(const QString &line);
    /// Removes every "a=<name>" line, at any level.
    void removeAttribute(const QString &name);
    /**
     * Puts the default candidate (the UDP candidate of component 1 with the highest
     * priority) into the audio section's m= port and c= address, as a complete SDP without
     * trickle must (RFC 8839, 4.2.1.3); false when the section has no such candidate.
     * webrtcbin leaves "m=audio 9" and "c=IN IP4 0.0.0.0", which a peer without ICE (a
     * media relay, a desk phone) reads as an old-style hold.
     */
    bool useDefaultCandidate();

    static QString directionName(MediaDirection direction);
    /// The direction that answers an offered one (sendonly ↔ recvonly).
    static MediaDirection answerTo(MediaDirection offered);
    /// The answer of a side that wants at most `wanted` (sendonly while it holds the call):
    /// what both the offer and the wish allow, so a held call stays held whatever is offered.
    static MediaDirection answerTo(MediaDirection offered, MediaDirection wanted);
    static bool sends(MediaDirection direction)
    {
        return direction == MediaDirection::sendrecv || direction == MediaDirection::sendonly;
    }
    static bool receives(MediaDirection direction)
    {
        return direction == MediaDirection::sendrecv || direction == MediaDirection::recvonly;
    }

private:
    /// The telephone-event formats of the audio section, in the order of their rtpmap lines.
    QList<TelephoneEventFormat> telephoneEvents() const;
    int audioStart() const; ///< index of the m=audio line, -1 when none
    int sectionEnd(int start) const; ///< index after the last line of the section
    std::optional<int> findAttribute(const QString &prefix, int from, int to) const;
    std::optional<int> findNamedAttribute(const QString &name, int from, int to) const;

    QStringList m_lines;
};

} // namespace qv
