/*
 * Keeps an SDP text as a list of lines and reads or edits its first audio section directly on
 * them. The constructor splits the text and toString joins it again; nothing is parsed ahead, so
 * each query scans the lines anew. Methods for the audio section start with audioStart, where -1
 * means there is none, and bound their scan with sectionEnd. Those indexes hold only until a line
 * before them is inserted or removed. Without an audio section the section's setters leave the
 * text alone and its getters give an empty, session-level or default value.
 */
#include "media/sdp_text.h"

#include <QRegularExpression>

#include <algorithm>

namespace qv {

namespace {

// directionOfLine casts an index in this list to MediaDirection, while setDirection and
// directionName index it by the enum's value. The order here must therefore follow the order of
// the enumerators.
const QStringList kDirections { "a=sendrecv", "a=sendonly", "a=recvonly", "a=inactive" };

// Compares the whole trimmed line, so trailing blanks do no harm, but a longer attribute that
// merely begins with "a=sendonly" does not count as a direction.
std::optional<MediaDirection> directionOfLine(const QString &line)
{
    const qsizetype index = kDirections.indexOf(line.trimmed());
    if (index < 0)
        return std::nullopt;
    return static_cast<MediaDirection>(index);
}

} // namespace

SdpText::SdpText(const QString &sdp)
{
    QString text = sdp;
    // Both line endings are reduced to "\n" before the split, so that no stored line ends in "\r"
    // and comparisons with a full line, as in findNamedAttribute, can match.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_lines = text.split(QLatin1Char('\n'));
    // A text that ends in a line break yields an empty last element. Dropping it lets toString add
    // exactly one final CRLF and keeps lines inserted at the section's end from landing after a
    // blank one.
    while (!m_lines.isEmpty() && m_lines.last().trimmed().isEmpty())
        m_lines.removeLast();
}

QString SdpText::toString() const
{
    return m_lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

int SdpText::audioStart() const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].startsWith(QStringLiteral("m=audio ")))
            return i;
    }
    return -1;
}

// Any "m=" line closes the section, whatever its media type; the last section runs to the end of
// the list. The result is exclusive and can equal m_lines.size(), so it serves as an insert
// position but not always as a readable index.
int SdpText::sectionEnd(int start) const
{
    for (int i = start + 1; i < m_lines.size(); ++i) {
        if (m_lines[i].startsWith(QStringLiteral("m=")))
            return i;
    }
    return int(m_lines.size());
}

// Looks in the half-open range [from, to) by plain prefix, so callers pass the colon as well
// ("a=ptime:") to keep longer names out.
std::optional<int> SdpText::findAttribute(const QString &prefix, int from, int to) const
{
    for (int i = from; i < to; ++i) {
        if (m_lines[i].startsWith(prefix))
            return i;
    }
    return std::nullopt;
}

// Demands the exact clock rate. addTelephoneEvent relies on this to tell whether a rate is still
// missing, which the fallback in telephoneEventFor would hide.
std::optional<int> SdpText::telephoneEventPayload(int clockRate) const
{
    for (const TelephoneEventFormat &format : telephoneEvents()) {
        if (format.clockRate == clockRate)
            return format.payload;
    }
    return std::nullopt;
}

std::optional<TelephoneEventFormat> SdpText::telephoneEventFor(int codecClockRate) const
{
    const QList<TelephoneEventFormat> formats = telephoneEvents();
    // An exact rate wins wherever it stands. With 126 at 8000 listed before 101 at 48000, a 48000
    // codec gets 101, while a 16000 codec finds no match and gets the first entry, 126.
    for (const TelephoneEventFormat &format : formats) {
        if (format.clockRate == codecClockRate)
            return format;
    }
    if (formats.isEmpty())
        return std::nullopt;
    return formats.first();
}

QList<TelephoneEventFormat> SdpText::offeredTelephoneEvents(int codecClockRate)
{
    QList<TelephoneEventFormat> formats { { 101, codecClockRate } };
    // An 8000 codec already has its events at 8000 in the first entry, so a second one would only
    // repeat the rate. 48000 gives 101 at 48000 and 126 at 8000.
    if (codecClockRate != 8000)
        formats << TelephoneEventFormat { kNarrowbandEventPayload, 8000 };
    return formats;
}

std::optional<TelephoneEventFormat> SdpText::answeredTelephoneEvent(int codecClockRate) const
{
    const auto answered = telephoneEventFor(codecClockRate);
    if (!answered)
        return std::nullopt;
    // telephoneEventFor may have fallen back to a rate that was not offered, so the rate is
    // checked again here. Only rates are compared: for a 48000 codec, an answer with payload 96 at
    // 8000 is accepted and keeps 96, but one that has events at 16000 alone gives nothing.
    for (const TelephoneEventFormat &offered : offeredTelephoneEvents(codecClockRate)) {
        if (offered.clockRate == answered->clockRate)
            return answered;
    }
    return std::nullopt;
}

QList<TelephoneEventFormat> SdpText::telephoneEvents() const
{
    QList<TelephoneEventFormat> formats;
    const int start = audioStart();
    if (start < 0)
        return formats;
    static const QRegularExpression rtpmap(
        QStringLiteral("^a=rtpmap:(\\d+) telephone-event/(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    for (int i = start + 1; i < sectionEnd(start); ++i) {
        const auto match = rtpmap.match(m_lines[i]);
        // toInt gives 0 for a number too large for int, so this test drops overflowing rates along
        // with a literal 0.
        if (match.hasMatch() && match.captured(2).toInt() > 0)
            formats << TelephoneEventFormat { match.captured(1).toInt(), match.captured(2).toInt() };
    }
    return formats;
}

std::optional<int> SdpText::opusPayload() const
{
    const int start = audioStart();
    if (start < 0)
        return std::nullopt;
    // The pattern has no end anchor, so the usual "opus/48000/2" with its channel count matches
    // too.
    static const QRegularExpression rtpmap(
        QStringLiteral("^a=rtpmap:(\\d+) opus/48000"), QRegularExpression::CaseInsensitiveOption);
    for (int i = start + 1; i < sectionEnd(start); ++i) {
        const auto match = rtpmap.match(m_lines[i]);
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    return std::nullopt;
}

std::optional<AudioCodec> SdpText::answerCodec() const
{
    // Opus is taken before the format list is looked at, so it wins even when the m= line names it
    // last.
    if (const auto opus = opusPayload())
        return AudioCodec { AudioCodecKind::opus, *opus };
    const int start = audioStart();
    if (start < 0)
        return std::nullopt;
    // "m=audio <port> <proto> <format>...": the formats in the offerer's order of preference
    const QStringList media = m_lines[start].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    static const QRegularExpression rtpmap(
        QStringLiteral("^a=rtpmap:(\\d+) ([^/\\s]+)/(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    const int end = sectionEnd(start);
    // Items 0 to 2 are "m=audio", the port and the profile; formats start at 3. For "m=audio 9
    // RTP/AVP 8 0" payload 8 is tried first and the answer is PCMA.
    for (int f = 3; f < media.size(); ++f) {
        bool isNumber = false;
        const int payload = media[f].toInt(&isNumber);
        if (!isNumber)
            continue;
        QString name;
        int rate = 0;
        for (int i = start + 1; i < end; ++i) {
            const auto match = rtpmap.match(m_lines[i]);
            if (match.hasMatch() && match.captured(1).toInt() == payload) {
                name = match.captured(2).toUpper();
                rate = match.captured(3).toInt();
                break;
            }
        }
        // The empty name means that no rtpmap line was found. If payload 8 is mapped to another
        // codec, that mapping stands and the format is passed over below.
        if (name.isEmpty() && (payload == 0 || payload == 8)) {
            // static payload types need no rtpmap (RFC 3551)
            name = payload == 0 ? QStringLiteral("PCMU") : QStringLiteral("PCMA");
            rate = 8000;
        }
        // The rate is still 0 for a dynamic payload without an rtpmap line, so this skips those as
        // well as G.711 names at any other rate.
        if (rate != 8000)
            continue;
        if (name == QLatin1String("PCMU"))
            return AudioCodec { AudioCodecKind::pcmu, payload };
        if (name == QLatin1String("PCMA"))
            return AudioCodec { AudioCodecKind::pcma, payload };
    }
    return std::nullopt;
}

// Presence is judged by clock rate alone. The payload number is not compared with those already in
// the section, so the caller has to pick a free one.
void SdpText::addTelephoneEvent(int payload, int clockRate)
{
    const int start = audioStart();
    if (start < 0 || telephoneEventPayload(clockRate))
        return;
    const QString pt = QString::number(payload);
    // The new format goes last on the m= line, which ranks it lowest in preference. The line is
    // changed in place, so start remains valid.
    m_lines[start] += QLatin1Char(' ') + pt;
    const int end = sectionEnd(start);
    int insertAt = start + 1;
    // Finds the place after the last codec-related line, to keep the new lines with their kind.
    // When the section has none of these, insertAt has not moved and the section's end is used
    // instead.
    for (int i = start + 1; i < end; ++i) {
        if (m_lines[i].startsWith(QStringLiteral("a=rtpmap:"))
            || m_lines[i].startsWith(QStringLiteral("a=fmtp:"))
            || m_lines[i].startsWith(QStringLiteral("a=rtcp-fb:")))
            insertAt = i + 1;
    }
    if (insertAt == start + 1)
        insertAt = end;
    // Both inserts use the same index, so the second one pushes the first down. The rtpmap line is
    // inserted last in order to stand before its fmtp line.
    m_lines.insert(insertAt, QStringLiteral("a=fmtp:%1 0-16").arg(pt));
    m_lines.insert(insertAt, QStringLiteral("a=rtpmap:%1 telephone-event/%2").arg(pt).arg(clockRate));
}

std::optional<int> SdpText::packetTime() const
{
    const int start = audioStart();
    if (start < 0)
        return std::nullopt;
    const auto line = findAttribute(QStringLiteral("a=ptime:"), start + 1, sectionEnd(start));
    bool ok = false;
    // 8 is the length of "a=ptime:". With no such line ok stays false, and a value that is not a
    // whole number, such as "20.5", also ends as absent.
    const int ms = line ? m_lines[*line].mid(8).trimmed().toInt(&ok) : 0;
    return ok && ms > 0 ? std::optional<int>(ms) : std::nullopt;
}

std::optional<int> SdpText::maxPacketTime() const
{
    const int start = audioStart();
    if (start < 0)
        return std::nullopt;
    const auto line = findAttribute(QStringLiteral("a=maxptime:"), start + 1, sectionEnd(start));
    bool ok = false;
    // Works as in packetTime, with 11 as the length of "a=maxptime:".
    const int ms = line ? m_lines[*line].mid(11).trimmed().toInt(&ok) : 0;
    return ok && ms > 0 ? std::optional<int>(ms) : std::nullopt;
}

// The value is written without a range check, and a=maxptime is left as it is. A new line goes to
// the end of the section.
void SdpText::setPacketTime(int ms)
{
    const int start = audioStart();
    if (start < 0)
        return;
    const QString line = QStringLiteral("a=ptime:%1").arg(ms);
    if (const auto existing = findAttribute(QStringLiteral("a=ptime:"), start + 1, sectionEnd(start)))
        m_lines[*existing] = line;
    else
        m_lines.insert(sectionEnd(start), line);
}

int SdpText::opusSendFrameMs() const
{
    constexpr int kDefault = 20;
    const int wanted = packetTime().value_or(kDefault);
    // Without a maximum, value_or(wanted) makes the minimum equal to the wanted time. A ptime of
    // 60 with a maxptime of 40 gives a limit of 40; a ptime of 30 alone gives 30, and the loop
    // then picks 20.
    const int limit = std::min(wanted, maxPacketTime().value_or(wanted));
    for (const int frame : { 60, 40, 20 }) {
        if (frame <= limit)
            return frame;
    }
    // Reached by every limit below 20. 10 is the floor, so even a ptime of 5 gives 10.
    return 10;
}

MediaDirection SdpText::direction() const
{
    const int start = audioStart();
    if (start >= 0) {
        for (int i = start + 1; i < sectionEnd(start); ++i) {
            if (auto direction = directionOfLine(m_lines[i]))
                return *direction;
        }
    }
    // The fallback covers the lines before m=audio, or the whole text when there is no audio
    // section.
    const int sessionEnd = start >= 0 ? start : int(m_lines.size());
    for (int i = 0; i < sessionEnd; ++i) {
        if (auto direction = directionOfLine(m_lines[i]))
            return *direction;
    }
    return MediaDirection::sendrecv;
}

void SdpText::setDirection(MediaDirection direction)
{
    const int start = audioStart();
    if (start < 0)
        return;
    // The session-level attribute would otherwise still apply to other readers.
    for (int i = start - 1; i >= 0; --i) {
        // Walking backwards means that a removal shifts only lines already visited.
        if (directionOfLine(m_lines[i]))
            m_lines.removeAt(i);
    }
    // Each removed line moved the audio section up by one, so start is stale: with start at 6 and
    // one line removed, the section now begins at 5.
    const int audio = audioStart();
    const QString &line = kDirections[int(direction)];
    for (int i = audio + 1; i < sectionEnd(audio); ++i) {
        if (directionOfLine(m_lines[i])) {
            m_lines[i] = line;
            return;
        }
    }
    m_lines.insert(sectionEnd(audio), line);
}

// Searches the whole text, not just the audio section, and returns the first value found.
QString SdpText::setupRole() const
{
    for (const QString &line : m_lines) {
        if (line.startsWith(QStringLiteral("a=setup:")))
            return line.mid(8).trimmed();
    }
    return {};
}

// Rewrites every a=setup line at any level, so that they all agree, but adds none where the text
// has none.
void SdpText::setSetupRole(const QString &role)
{
    for (QString &line : m_lines) {
        if (line.startsWith(QStringLiteral("a=setup:")))
            line = QStringLiteral("a=setup:") + role;
    }
}

QString SdpText::iceUfrag() const
{
    for (const QString &line : m_lines) {
        // The first match at any level counts; 12 is the length of "a=ice-ufrag:".
        if (line.startsWith(QStringLiteral("a=ice-ufrag:")))
            return line.mid(12).trimmed();
    }
    return {};
}

void SdpText::bumpVersion()
{
    for (QString &line : m_lines) {
        if (!line.startsWith(QStringLiteral("o=")))
            continue;
        // After "o=" come the user name, the session id and the session version, so the version is
        // item 2: "- 42 2 IN ..." becomes "- 42 3 IN ...". Empty parts are kept, which preserves
        // the line's spacing.
        QStringList parts = line.mid(2).split(QLatin1Char(' '));
        if (parts.size() >= 3) {
            bool ok = false;
            const qulonglong version = parts[2].toULongLong(&ok);
            // A version that is not a number is replaced with 1.
            parts[2] = QString::number(ok ? version + 1 : 1);
            line = QStringLiteral("o=") + parts.join(QLatin1Char(' '));
        }
        return;
    }
}

std::optional<int> SdpText::findNamedAttribute(const QString &name, int from, int to) const
{
    const QString bare = QStringLiteral("a=") + name;
    const QString valued = bare + QLatin1Char(':');
    for (int i = from; i < to; ++i) {
        // The name must be complete: "rtcp" finds "a=rtcp" and "a=rtcp:9", but not "a=rtcp-mux",
        // which a bare prefix test would accept.
        if (m_lines[i] == bare || m_lines[i].startsWith(valued))
            return i;
    }
    return std::nullopt;
}

QString SdpText::audioLine() const
{
    const int start = audioStart();
    return start < 0 ? QString() : m_lines[start];
}

QString SdpText::audioProfile() const
{
    // value(2) yields an empty string when the line is missing or too short, so no separate check
    // is needed.
    return audioLine().split(QLatin1Char(' '), Qt::SkipEmptyParts).value(2);
}

void SdpText::setAudioProfile(const QString &profile)
{
    const int start = audioStart();
    if (start < 0)
        return;
    QStringList parts = m_lines[start].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 3)
        return;
    parts[2] = profile;
    m_lines[start] = parts.join(QLatin1Char(' '));
}

int SdpText::audioPort() const
{
    // "m=audio <port>[/<count>] ..."
    const QString port = audioLine().split(QLatin1Char(' '), Qt::SkipEmptyParts).value(1);
    // The cut at "/" turns "5004/2" into 5004. An empty or non-numeric port converts to 0.
    return port.section(QLatin1Char('/'), 0, 0).toInt();
}

QStringList SdpText::audioFormats() const
{
    const int start = audioStart();
    if (start < 0)
        return {};
    static const QRegularExpression rtpmap(QStringLiteral("^a=rtpmap:(\\d+) (\\S+)"));
    const int end = sectionEnd(start);
    QStringList formats;
    const QStringList media = m_lines[start].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int f = 3; f < media.size(); ++f) {
        QString format = media[f];
        for (int i = start + 1; i < end; ++i) {
            const auto match = rtpmap.match(m_lines[i]);
            // Payloads are compared as text and the first matching rtpmap line wins. A format
            // without one is listed by its number alone, as with "0" for a static type.
            if (match.hasMatch() && match.captured(1) == media[f]) {
                format += QLatin1Char(' ') + match.captured(2);
                break;
            }
        }
        formats << format;
    }
    return formats;
}

QString SdpText::attributeLine(const QString &name) const
{
    const int start = audioStart();
    if (start >= 0) {
        if (const auto line = findNamedAttribute(name, start + 1, sectionEnd(start)))
            return m_lines[*line];
    }
    const auto line = findNamedAttribute(name, 0, start >= 0 ? start : int(m_lines.size()));
    return line ? m_lines[*line] : QString();
}

// Unlike attributeLine, this does not fall back to the session level.
bool SdpText::audioHasAttribute(const QString &name) const
{
    const int start = audioStart();
    return start >= 0 && findNamedAttribute(name, start + 1, sectionEnd(start)).has_value();
}

void SdpText::addAudioLine(const QString &line)
{
    const int start = audioStart();
    if (start < 0)
        return;
    int at = start + 1;
    // SDP wants c= lines before the attributes of a section. The bound is tested first because at
    // may equal m_lines.size() when the section ends the text. Successive calls with attribute
    // lines insert at the same place, so the latest stands first.
    while (at < sectionEnd(start) && m_lines[at].startsWith(QStringLiteral("c=")))
        ++at;
    m_lines.insert(at, line);
}

void SdpText::removeAttribute(const QString &name)
{
    const QString bare = QStringLiteral("a=") + name;
    const QString valued = bare + QLatin1Char(':');
    m_lines.removeIf([&](const QString &line) { return line == bare || line.startsWith(valued); });
}

bool SdpText::useDefaultCandidate()
{
    const int start = audioStart();
    if (start < 0)
        return false;
    // "a=candidate:<foundation> <component> <transport> <priority> <address> <port> typ ..."
    static const QRegularExpression candidate(
        QStringLiteral("^a=candidate:\\S+ 1 udp (\\d+) (\\S+) (\\d+) typ "),
        QRegularExpression::CaseInsensitiveOption);
    int end = sectionEnd(start);
    qulonglong best = 0;
    QString address;
    QString port;
    for (int i = start + 1; i < end; ++i) {
        const auto match = candidate.match(m_lines[i]);
        if (!match.hasMatch())
            continue;
        const qulonglong priority = match.captured(1).toULongLong();
        // The empty address lets the first candidate in even if its priority is 0. On equal
        // priorities the earlier one stays.
        if (address.isEmpty() || priority > best) {
            best = priority;
            address = match.captured(2);
            port = match.captured(3);
        }
    }
    // Nothing has been modified up to here, so a false result leaves the text untouched.
    if (address.isEmpty())
        return false;
    QStringList media = m_lines[start].split(QLatin1Char(' '));
    if (media.size() > 1)
        media[1] = port;
    m_lines[start] = media.join(QLatin1Char(' '));
    // A colon occurs in IPv6 addresses but not in IPv4 ones, so it decides the address type.
    const QString connection
        = QStringLiteral("c=IN %1 %2")
              .arg(address.contains(QLatin1Char(':')) ? QStringLiteral("IP6") : QStringLiteral("IP4"),
                  address);
    // No line has been added since end was computed, so it still holds. A session-level c= line is
    // left alone, since the section's own takes precedence; if the section has none, one is
    // inserted right after m=.
    for (int i = start + 1; i < end; ++i) {
        if (m_lines[i].startsWith(QStringLiteral("c="))) {
            m_lines[i] = connection;
            return true;
        }
    }
    m_lines.insert(start + 1, connection);
    return true;
}

QString SdpText::directionName(MediaDirection direction)
{
    // Drops the leading "a=", leaving for example "sendonly".
    return kDirections[int(direction)].mid(2);
}

MediaDirection SdpText::answerTo(MediaDirection offered)
{
    switch (offered) {
    case MediaDirection::sendonly:
        return MediaDirection::recvonly;
    case MediaDirection::recvonly:
        return MediaDirection::sendonly;
    case MediaDirection::inactive:
        return MediaDirection::inactive;
    case MediaDirection::sendrecv:
        break;
    }
    return MediaDirection::sendrecv;
}

MediaDirection SdpText::answerTo(MediaDirection offered, MediaDirection wanted)
{
    // The offer is first turned to our point of view, then each way is allowed only if both sides
    // allow it. Offered sendrecv with wanted sendonly gives sendonly; offered sendonly with wanted
    // sendonly mirrors to recvonly, shares no way with the wish and gives inactive.
    const MediaDirection answer = answerTo(offered);
    const bool send = sends(answer) && sends(wanted);
    const bool receive = receives(answer) && receives(wanted);
    if (send && receive)
        return MediaDirection::sendrecv;
    if (send)
        return MediaDirection::sendonly;
    return receive ? MediaDirection::recvonly : MediaDirection::inactive;
}

} // namespace qv
