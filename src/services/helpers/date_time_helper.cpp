/*
 * Turns a message time into short text, comparing both times in the local zone because the
 * calendar date depends on it.
 */
#include "services/helpers/date_time_helper.h"

#include <QCoreApplication>

namespace qv {

QString DateTimeHelper::formatLastMessageTime(const std::optional<QDateTime> &time, const QDateTime &now)
{
    if (!time || !time->isValid())
        return {};
    const QDateTime local = time->toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    // Whole days, counted towards zero.
    const qint64 days = local.msecsTo(localNow) / 86'400'000;
    // 23:00 yesterday seen at 01:00 is 0 whole days ago, so the date check sends it on to the
    // weekday.
    if (days == 0 && local.date() == localNow.date())
        return local.toString(QStringLiteral("HH:mm"));
    if (days <= 6) {
        static const char *const names[] = { "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun" };
        return QCoreApplication::translate("qv", names[local.date().dayOfWeek() - 1]);
    }
    return local.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace qv
