/*
 * Turns the peer's SDP text into the media settings a call needs, and writes our own SDP from a
 * filled-in description. Parsing walks the lines once, tracking which section they stand in and
 * collecting session-level and audio-level attributes apart, then merges the two with the audio
 * section winning. The codec, telephone events, Opus frame length and direction come from a second
 * reading of the same text by SdpText. Sections other than the chosen audio are kept as refused
 * lines, in the form that the writing side appends to an answer.
 */
#include "media/native/call_sdp.h"

#include "media/sdp_text.h"

#include <QRandomGenerator>

#include <algorithm>
#include <stdexcept>

namespace qv::native {

namespace {

// The attributes that may stand at the session level or in the audio section.
struct Attributes
{
    // Empty means the line was not seen at this level, which is what lets the audio section fall
    // back on the session.
    QString ufrag;
    QString password;
    QString setup;
    QString address;
    std::vector<DtlsFingerprint> fingerprints;
    bool iceLite = false;
};

// `prefix` is the length of the attribute name with its colon, so "a=setup:" takes 8; the number
// must match the literal tested beside it.
QString valueAfter(const QString &line, qsizetype prefix)
{
    return line.mid(prefix).trimmed();
}

// "a=fingerprint:sha-256 AB:CD:..."
std::optional<DtlsFingerprint> fingerprintOf(const QString &value)
{
    // Exactly two fields are accepted, the hash name and the digest; anything else gives no
    // fingerprint, and the caller drops the line.
    const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return std::nullopt;
    // Puts both parts in the case that DtlsFingerprint documents; the lower-case name is also what
    // the digest lookup compares with.
    return DtlsFingerprint { parts[0].toLower().toStdString(), parts[1].toUpper().toStdString() };
}

// Reads the attributes of one level; true when the line was one of them.
bool readShared(const QString &line, Attributes &into)
{
    if (line.startsWith(QLatin1String("a=ice-ufrag:")))
        into.ufrag = valueAfter(line, 12);
    else if (line.startsWith(QLatin1String("a=ice-pwd:")))
        into.password = valueAfter(line, 10);
    else if (line.startsWith(QLatin1String("a=setup:")))
        into.setup = valueAfter(line, 8).toLower();
    else if (line == QLatin1String("a=ice-lite"))
        into.iceLite = true;
    else if (line.startsWith(QLatin1String("a=fingerprint:"))) {
        // A malformed fingerprint is skipped but the line still counts as read. Several may stand
        // at one level, and all are kept.
        if (const auto fingerprint = fingerprintOf(valueAfter(line, 14)))
            into.fingerprints.push_back(*fingerprint);
    } else if (line.startsWith(QLatin1String("c="))) {
        // The third field is the address, and a suffix after a slash is cut: "IN IP4 host/127"
        // gives "host". With fewer than three fields the earlier address stays.
        const QStringList parts = line.mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() >= 3)
            into.address = parts[2].section(QLatin1Char('/'), 0, 0);
    } else {
        return false;
    }
    return true;
}

} // namespace

// Throws when no usable audio section, ICE credentials or fingerprint is found. A missing codec
// does not throw: `codec` is then left empty for the caller to check.
RemoteMedia RemoteMedia::parse(const QString &sdp)
{
    RemoteMedia media;
    QString normalised = sdp;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normalised.split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    // Says to whom the current line belongs. Each "m=" line changes it, and nothing leads back to
    // the session.
    enum class Where { session, audio, other };
    Where where = Where::session;
    bool haveAudio = false;
    Attributes session;
    Attributes audio;
    QStringList bundle;
    QStringList fmtps;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("m="))) {
            const QStringList parts = line.mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Only the first audio section with a port other than 0 and at least one format is
            // taken. A second audio section, or one already refused, is handled like video.
            if (!haveAudio && parts.size() >= 4 && parts[0] == QLatin1String("audio")
                && parts[1] != QLatin1String("0")) {
                haveAudio = true;
                where = Where::audio;
                media.port = std::uint16_t(parts[1].toUInt());
                // The default without "a=rtcp": port 5004 gives 5005. It is set here so that an
                // "a=rtcp" line further down can replace it.
                media.rtcpPort = std::uint16_t(media.port + 1);
                media.proto = parts[2];
            } else {
                where = Where::other;
                // Keeps the line as it came except for the port: "m=video 9 UDP/TLS/RTP/SAVPF 96"
                // becomes "m=video 0 UDP/TLS/RTP/SAVPF 96".
                QStringList refused = parts;
                if (refused.size() >= 2)
                    refused[1] = QStringLiteral("0");
                media.otherSections << QStringLiteral("m=") + refused.join(QLatin1Char(' '));
            }
            continue;
        }
        if (where == Where::other) {
            // The mid joins its section's entry after a line break, so one entry may hold two SDP
            // lines. Everything else in a refused section is dropped.
            if (line.startsWith(QLatin1String("a=mid:")) && !media.otherSections.isEmpty())
                media.otherSections.last() += QStringLiteral("\r\n") + line;
            continue;
        }
        if (where == Where::session) {
            if (line.startsWith(QLatin1String("a=group:BUNDLE ")))
                bundle = valueAfter(line, 15).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            else
                readShared(line, session);
            continue;
        }
        // Shared attributes are tried first; the tests below see only what readShared did not
        // recognise.
        if (readShared(line, audio))
            continue;
        if (line.startsWith(QLatin1String("a=candidate:")))
            media.candidates.push_back(line.mid(2).toStdString());
        else if (line.startsWith(QLatin1String("a=fmtp:")))
            fmtps << line;
        else if (line.startsWith(QLatin1String("a=ssrc:"))) {
            bool ok = false;
            // The number ends at the first space. A sender often has several lines ("a=ssrc:1234
            // cname:x", "a=ssrc:1234 msid:y"), so a known one is not added again.
            const auto ssrc = std::uint32_t(valueAfter(line, 7).section(QLatin1Char(' '), 0, 0).toULong(&ok));
            if (ok && std::find(media.ssrcs.begin(), media.ssrcs.end(), ssrc) == media.ssrcs.end())
                media.ssrcs.push_back(ssrc);
        } else if (line.startsWith(QLatin1String("a=mid:")))
            media.mid = valueAfter(line, 6);
        else if (line == QLatin1String("a=rtcp-mux"))
            media.rtcpMux = true;
        else if (line.startsWith(QLatin1String("a=rtcp:"))) {
            bool ok = false;
            // Only the port is used; an address after it is ignored. An unreadable or out-of-range
            // port leaves the default of the RTP port plus one.
            const uint port = valueAfter(line, 7).section(QLatin1Char(' '), 0, 0).toUInt(&ok);
            if (ok && port > 0 && port < 65536)
                media.rtcpPort = std::uint16_t(port);
        }
    }
    if (!haveAudio)
        throw std::runtime_error("the SDP has no audio");
    // Each value is chosen by itself: the audio section's if it has one, otherwise the session's.
    const auto pick = [](const QString &inAudio, const QString &atSession) {
        return (inAudio.isEmpty() ? atSession : inAudio).toStdString();
    };
    media.ufrag = pick(audio.ufrag, session.ufrag);
    media.password = pick(audio.password, session.password);
    media.address = pick(audio.address, session.address);
    media.setup = audio.setup.isEmpty() ? session.setup : audio.setup;
    // The lists are not merged: a single fingerprint in the audio section replaces all those of
    // the session.
    media.fingerprints = audio.fingerprints.empty() ? session.fingerprints : audio.fingerprints;
    media.iceLite = session.iceLite || audio.iceLite;
    // Being named in the group is what counts, so an audio section without a mid is never bundled.
    media.bundled = !media.mid.isEmpty() && bundle.contains(media.mid);
    if (media.ufrag.empty() || media.password.empty())
        throw std::runtime_error("the SDP's audio has no ICE credentials");
    if (media.fingerprints.empty())
        throw std::runtime_error("the SDP's audio has no DTLS fingerprint");

    // SdpText gets the text as it arrived, not the lines split above.
    const SdpText text(sdp);
    media.codec = text.answerCodec();
    // Telephone events are looked up by the codec's clock rate, so the codec has to be known
    // first.
    if (media.codec)
        media.dtmf = text.telephoneEventFor(media.codec->clockRate());
    media.opusFrameMs = text.opusSendFrameMs();
    if (const auto opus = text.opusPayload()) {
        // The space at the end keeps payload 11 from matching "a=fmtp:111 ...". The fmtp lines
        // were set aside because the Opus payload is known only now.
        const QString prefix = QStringLiteral("a=fmtp:%1 ").arg(*opus);
        for (const QString &fmtp : fmtps) {
            if (!fmtp.startsWith(prefix))
                continue;
            // Parameters are compared whole and without surrounding blanks: "minptime=10;
            // useinbandfec=1" turns FEC on, "useinbandfec=0" does not.
            for (const QString &parameter : fmtp.mid(prefix.size()).split(QLatin1Char(';'))) {
                if (parameter.trimmed().compare(QLatin1String("useinbandfec=1"), Qt::CaseInsensitive) == 0)
                    media.opusFec = true;
            }
        }
    }
    media.direction = text.direction();
    return media;
}

// Opus is looked up directly. Another kind is found only if it is the codec answerCodec picks, so
// an SDP answered with Opus gives none for PCMU.
std::optional<int> RemoteMedia::payloadOf(const QString &sdp, AudioCodecKind kind)
{
    const auto codec = SdpText(sdp).answerCodec();
    if (kind == AudioCodecKind::opus)
        return SdpText(sdp).opusPayload();
    if (codec && codec->kind == kind)
        return codec->payload;
    return std::nullopt;
}

// Needs `ice` filled in by the gathering, as the default address and ports go into the fixed
// lines. Session lines come first, then the audio section, then the refused ones.
QString LocalMedia::toSdp() const
{
    QStringList lines;
    const QString address = QString::fromStdString(ice.defaultAddress);
    lines << QStringLiteral("v=0");
    lines << QStringLiteral("o=- %1 %2 IN IP4 %3").arg(sessionId).arg(version).arg(address);
    lines << QStringLiteral("s=-");
    lines << QStringLiteral("t=0 0");
    if (bundle)
        lines << QStringLiteral("a=group:BUNDLE %1").arg(mid);
    // The codec leads the format list and the events follow: codec 111 with events 110 and 126
    // gives "111 110 126". Each number is described by an rtpmap line below.
    QString formats = QString::number(codec.payload);
    for (const TelephoneEventFormat &events : dtmf)
        formats += QLatin1Char(' ') + QString::number(events.payload);
    lines << QStringLiteral("m=audio %1 %2 %3").arg(ice.defaultPort).arg(proto, formats);
    lines << QStringLiteral("c=IN IP4 %1").arg(address);
    // Without multiplexing the RTCP port is named outright, since it need not be the RTP port plus
    // one.
    if (!rtcpMux)
        lines << QStringLiteral("a=rtcp:%1 IN IP4 %2").arg(ice.defaultRtcpPort).arg(address);
    lines << QStringLiteral("a=ice-ufrag:%1").arg(QString::fromStdString(ice.ufrag));
    lines << QStringLiteral("a=ice-pwd:%1").arg(QString::fromStdString(ice.password));
    lines << QStringLiteral("a=fingerprint:%1 %2")
                 .arg(QString::fromStdString(fingerprint.algorithm),
                     QString::fromStdString(fingerprint.value));
    lines << QStringLiteral("a=setup:%1").arg(setup);
    if (!mid.isEmpty())
        lines << QStringLiteral("a=mid:%1").arg(mid);
    lines << QStringLiteral("a=%1").arg(SdpText::directionName(direction));
    if (rtcpMux)
        lines << QStringLiteral("a=rtcp-mux");
    // Opus is always declared with two channels in its rtpmap, whatever is really sent (RFC 7587);
    // the other codecs leave the channel count out.
    lines << QStringLiteral("a=rtpmap:%1 %2/%3%4")
                 .arg(codec.payload)
                 .arg(codec.kind == AudioCodecKind::opus ? QStringLiteral("opus") : codec.encodingName())
                 .arg(codec.clockRate())
                 .arg(codec.kind == AudioCodecKind::opus ? QStringLiteral("/2") : QString());
    if (codec.kind == AudioCodecKind::opus)
        lines << QStringLiteral("a=fmtp:%1 minptime=10;useinbandfec=1").arg(codec.payload);
    for (const TelephoneEventFormat &events : dtmf) {
        lines << QStringLiteral("a=rtpmap:%1 telephone-event/%2").arg(events.payload).arg(events.clockRate);
        // Events 0 to 15 are the DTMF keys and 16 is the hook flash.
        lines << QStringLiteral("a=fmtp:%1 0-16").arg(events.payload);
    }
    if (packetTimeMs > 0)
        lines << QStringLiteral("a=ptime:%1").arg(packetTimeMs);
    lines << QStringLiteral("a=ssrc:%1 cname:%2").arg(ssrc).arg(cname);
    for (const std::string &candidate : ice.candidates)
        lines << QStringLiteral("a=") + QString::fromStdString(candidate);
    // All candidates are in this text, so the peer need not wait for more to trickle in.
    lines << QStringLiteral("a=end-of-candidates");
    // These must come last: an "m=" line ends the audio section, and any attribute after it would
    // belong to the refused one.
    for (const QString &section : rejectedSections)
        lines << section;
    // The join puts line ends only between the lines, and the last line needs its own.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace qv::native
