#include "models/messenger/message_time.h"

#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>

#include <chrono>
#include <optional>

namespace qv {

namespace {

/// "2026-07-01 09:30:00.123456" -> "2026-07-01T09:30:00.123" (Qt reads milliseconds only).
QString isoText(QString date)
{
    date = date.trimmed();
    if (date.size() > 10 && date.at(10) == u' ')
        date[10] = u'T';
    static const QRegularExpression fraction(QStringLiteral("\\.(\\d{3})\\d+"));
    date.replace(fraction, QStringLiteral(".\\1"));
    return date;
}

std::optional<int> offsetSeconds(const QString &zone)
{
    static const QRegularExpression offset(QStringLiteral("^(?:UTC|GMT)?([+-])(\\d{1,2}):?(\\d{2})?$"));
    const QRegularExpressionMatch m = offset.match(zone);
    if (!m.hasMatch())
        return std::nullopt;
    const int seconds = m.captured(2).toInt() * 3600 + m.captured(3).toInt() * 60;
    return m.captured(1) == u"-" ? -seconds : seconds;
}

bool hasOwnOffset(const QString &iso)
{
    static const QRegularExpression own(QStringLiteral("(Z|[+-]\\d{2}:?\\d{2})$"));
    return iso.size() > 19 && own.match(iso.mid(19)).hasMatch();
}

/// The general reading: any form Qt's ISO parser takes, any zone text.
QDateTime readAnyForm(const QString &date, const QString &zoneText)
{
    const QString iso = isoText(date);
    if (hasOwnOffset(iso))
        return QDateTime::fromString(iso, Qt::ISODateWithMs).toLocalTime();
    QDateTime wall = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!wall.isValid())
        return {};
    const QString zone = zoneText.trimmed();
    if (zone.isEmpty() || zone.compare(u"UTC", Qt::CaseInsensitive) == 0 || zone == u"Z"
        || zone.compare(u"GMT", Qt::CaseInsensitive) == 0) {
        wall.setTimeSpec(Qt::UTC);
        return wall.toLocalTime();
    }
    if (const auto seconds = offsetSeconds(zone)) {
        wall.setOffsetFromUtc(*seconds);
        return wall.toLocalTime();
    }
    const QTimeZone named(zone.toUtf8());
    if (named.isValid()) {
        wall.setTimeZone(named);
        return wall.toLocalTime();
    }
    // An abbreviation: this program's own messages carry the local one.
    QDateTime local = wall;
    local.setTimeSpec(Qt::LocalTime);
    if (local.timeZoneAbbreviation() == zone)
        return local;
    wall.setTimeSpec(Qt::UTC);
    return wall.toLocalTime();
}

// --- The service's usual form, read without Qt's general parsers ---------------------------
// A long history carries thousands of dates of one fixed form in one or two zones: reading
// each through the regular expressions and the ISO parser above cost about 15 µs a message.

/// A wall-clock reading of "yyyy-MM-dd HH:mm:ss[.f…][Z|±hh[:]mm]" ('T' or ' ' between).
struct WallClock
{
    QDate date;
    int msOfDay = 0;
    /// The offset the text names itself, in seconds east of UTC.
    std::optional<int> ownOffset;
};

int digits(QStringView text, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

std::optional<WallClock> readFixedForm(QStringView text)
{
    text = text.trimmed();
    if (text.size() < 19 || text[4] != u'-' || text[7] != u'-' || (text[10] != u' ' && text[10] != u'T')
        || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0
        || second > 59)
        return std::nullopt;
    WallClock wall;
    wall.date = QDate(year, month, day);
    if (!wall.date.isValid())
        return std::nullopt;
    qsizetype at = 19;
    int millis = 0;
    if (at < text.size() && text[at] == u'.') {
        ++at;
        int scale = 100;
        const qsizetype first = at;
        while (at < text.size() && text[at].isDigit()) {
            millis += (text[at].unicode() - u'0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == first)
            return std::nullopt;
    }
    wall.msOfDay = ((hour * 60 + minute) * 60 + second) * 1000 + millis;
    const QStringView rest = text.mid(at);
    if (rest.isEmpty())
        return wall;
    if (rest == u"Z") {
        wall.ownOffset = 0;
        return wall;
    }
    const bool colon = rest.size() == 6 && rest[3] == u':';
    if ((rest.size() != 5 && !colon) || (rest[0] != u'+' && rest[0] != u'-'))
        return std::nullopt;
    const int hours = digits(rest, 1, 2);
    const int minutes = digits(rest, colon ? 4 : 3, 2);
    if (hours < 0 || minutes < 0)
        return std::nullopt;
    const int seconds = hours * 3600 + minutes * 60;
    wall.ownOffset = rest[0] == u'-' ? -seconds : seconds;
    return wall;
}

/// How a zone text turns a wall-clock reading into a moment.
struct ZoneRule
{
    enum class Kind { utc, offset, named, other };
    Kind kind = Kind::other;
    int offset = 0;
    QTimeZone zone;
};

ZoneRule ruleOf(const QString &zoneText)
{
    const QString zone = zoneText.trimmed();
    if (zone.isEmpty() || zone.compare(u"UTC", Qt::CaseInsensitive) == 0 || zone == u"Z"
        || zone.compare(u"GMT", Qt::CaseInsensitive) == 0)
        return { ZoneRule::Kind::utc, 0, {} };
    if (const auto seconds = offsetSeconds(zone))
        return { ZoneRule::Kind::offset, *seconds, {} };
    const QTimeZone named(zone.toUtf8());
    if (named.isValid())
        return { ZoneRule::Kind::named, 0, named };
    // An abbreviation depends on the day (summer or winter time): read in full each time.
    return {};
}

/// The rule of a zone text, worked out once per text and thread (a history names a few).
const ZoneRule &cachedRule(const QString &zoneText)
{
    thread_local QHash<QString, ZoneRule> rules;
    auto found = rules.constFind(zoneText);
    if (found == rules.constEnd()) {
        if (rules.size() > 64)
            rules.clear();
        found = rules.insert(zoneText, ruleOf(zoneText));
    }
    return *found;
}

// --- Local time without a zone-file check per message --------------------------------------
// Each local time Qt 6.4 makes calls tzset(), and glibc then checks the zone file on disk
// (a stat per call, about 60 % of reading a long history). The local offset changes only at
// the zone's transitions, which fall on whole quarter hours of UTC, so one conversion per
// quarter hour serves every message in it. The offsets are forgotten after a second, so a
// change of the computer's zone shows in the next history read.

constexpr qint64 msPerQuarterHour = 900'000;

class LocalOffsets
{
public:
    int offsetAt(qint64 utcMs)
    {
        const qint64 quarter = utcMs >= 0 ? utcMs / msPerQuarterHour : -((-utcMs - 1) / msPerQuarterHour) - 1;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_filled > std::chrono::seconds(1) || m_offsets.size() > 4096) {
            m_offsets.clear();
            m_filled = now;
        }
        auto found = m_offsets.constFind(quarter);
        if (found == m_offsets.constEnd()) {
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(quarter * msPerQuarterHour, Qt::LocalTime);
            found = m_offsets.insert(quarter, local.offsetFromUtc());
        }
        return *found;
    }

private:
    QHash<qint64, int> m_offsets;
    std::chrono::steady_clock::time_point m_filled;
};

/// The moment `utcMs` as the computer's local wall time (a date-time at the local offset).
QDateTime localAt(qint64 utcMs)
{
    thread_local LocalOffsets offsets;
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::OffsetFromUTC, offsets.offsetAt(utcMs));
}

constexpr qint64 msPerDay = 86'400'000;
constexpr qint64 unixEpochJulianDay = 2'440'588;

qint64 utcMsOf(const WallClock &wall)
{
    return (wall.date.toJulianDay() - unixEpochJulianDay) * msPerDay + wall.msOfDay;
}

/// The general reading, in the same form as the fast one.
QDateTime readAnyFormLocal(const QString &date, const QString &zoneText)
{
    const QDateTime read = readAnyForm(date, zoneText);
    return read.isValid() ? localAt(read.toMSecsSinceEpoch()) : read;
}

} // namespace

QDateTime messageLocalTime(const QString &date, const QString &zoneText)
{
    const std::optional<WallClock> wall = readFixedForm(date);
    if (!wall)
        return readAnyFormLocal(date, zoneText);
    if (wall->ownOffset)
        return localAt(utcMsOf(*wall) - qint64(*wall->ownOffset) * 1000);
    const ZoneRule &rule = cachedRule(zoneText);
    switch (rule.kind) {
    case ZoneRule::Kind::utc:
        return localAt(utcMsOf(*wall));
    case ZoneRule::Kind::offset:
        return localAt(utcMsOf(*wall) - qint64(rule.offset) * 1000);
    case ZoneRule::Kind::named:
        return localAt(QDateTime(wall->date, QTime::fromMSecsSinceStartOfDay(wall->msOfDay), rule.zone)
                           .toMSecsSinceEpoch());
    case ZoneRule::Kind::other:
        break;
    }
    return readAnyFormLocal(date, zoneText);
}

QDateTime localTimeOf(qint64 utcMs)
{
    return localAt(utcMs);
}

QDateTime messageLocalTime(const MessengerDialogChatMessageTimestamp &timestamp)
{
    return messageLocalTime(timestamp.date(), timestamp.timezone());
}

} // namespace qv
