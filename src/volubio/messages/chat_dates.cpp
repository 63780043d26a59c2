/*
 * Stateless date rules for the chat list: messages are compared by local calendar day, and a
 * separator's text gets shorter the nearer its date is to now. The clock is read only in the
 * one-argument separatorText.
 */
#include "volubio/messages/chat_dates.h"

#include <QLocale>

namespace qv {

bool ChatDates::startsNewDay(const QDateTime &older, const QDateTime &message)
{
    if (!older.isValid())
        return true;
    return older.toLocalTime().date() != message.toLocalTime().date();
}

int ChatDates::weekOfYear(const QDate &date)
{
    // Integer division: Friday 1 January gives (1 + 10 - 5) / 7 = 0 and Monday 4 January gives 13
    // / 7 = 1.
    return (date.dayOfYear() + 10 - date.dayOfWeek()) / 7;
}

QString ChatDates::separatorText(const QDateTime &date, const QDateTime &now)
{
    const QDateTime local = date.toLocalTime();
    const QDate day = local.date();
    const QDate today = now.toLocalTime().date();
    const QLocale locale;
    if (day.year() != today.year())
        return locale.toString(local, QStringLiteral("dd MMM yyyy, HH:mm"));
    if (day.month() != today.month() || weekOfYear(day) != weekOfYear(today))
        return locale.toString(local, QStringLiteral("dd MMM HH:mm"));
    // Year and month already match here, so the day number alone decides.
    if (day.day() == today.day())
        return locale.toString(local, QStringLiteral("HH:mm"));
    return locale.toString(local, QStringLiteral("ddd HH:mm"));
}

QString ChatDates::separatorText(const QDateTime &date)
{
    return separatorText(date, QDateTime::currentDateTime());
}

QString ChatDates::bubbleTime(const QDateTime &date)
{
    return date.toLocalTime().toString(QStringLiteral("HH:mm"));
}

} // namespace qv
