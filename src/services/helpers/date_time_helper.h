#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace qv {

/// The time of a dialogue's last message as the list of dialogues shows it.
class DateTimeHelper
{
public:
    /// "" for none; "HH:mm" today; the weekday ("Mon" ... "Sun", translated) within six
    /// days; "dd.MM.yyyy" otherwise.
    static QString formatLastMessageTime(
        const std::optional<QDateTime> &time, const QDateTime &now = QDateTime::currentDateTime());
};

} // namespace qv
