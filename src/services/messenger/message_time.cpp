/*
 * Turns a message's date text and separate zone text into a time in the local zone. An offset
 * written in the date itself wins; otherwise the zone text is tried as a UTC name, a numeric
 * offset, a named time zone and the local abbreviation, in that order. Each branch first attaches
 * the zone to the unchanged clock reading and only then converts it. A date that can't be parsed
 * gives an invalid QDateTime.
 */
#include "services/messenger/message_time.h"

#include <QRegularExpression>
#include <QTimeZone>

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
    // "+05:30" gives 5 * 3600 + 30 * 60 = 19800; "UTC+2" has no minutes, the empty capture reads
    // as 0, and the result is 7200.
    const int seconds = m.captured(2).toInt() * 3600 + m.captured(3).toInt() * 60;
    return m.captured(1) == u"-" ? -seconds : seconds;
}

bool hasOwnOffset(const QString &iso)
{
    static const QRegularExpression own(QStringLiteral("(Z|[+-]\\d{2}:?\\d{2})$"));
    // The search starts after the 19 characters of date and time, so the hyphens of the date can't
    // be taken for an offset.
    return iso.size() > 19 && own.match(iso.mid(19)).hasMatch();
}

} // namespace

QDateTime messageLocalTime(const QString &date, const QString &zoneText)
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

QDateTime messageLocalTime(const MessengerDialogChatMessageTimestamp &timestamp)
{
    return messageLocalTime(timestamp.date(), timestamp.timezone());
}

} // namespace qv
