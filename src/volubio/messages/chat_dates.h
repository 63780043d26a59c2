#pragma once

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv {

/**
 * @brief The dates of the chat view: when a day separator goes between two messages and
 * how the separator and the bubble time read.
 */
class ChatDates : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    /// True when `older` is invalid (the oldest message) or the two fall on different
    /// local days.
    Q_INVOKABLE static bool startsNewDay(const QDateTime &older, const QDateTime &message);
    /**
     * The separator text for `date` seen at `now` (local time): another year
     * "dd MMM yyyy, HH:mm"; same year but another month or week "dd MMM HH:mm"; the same
     * day "HH:mm"; another day of the same week "ddd HH:mm".
     */
    static QString separatorText(const QDateTime &date, const QDateTime &now);
    Q_INVOKABLE static QString separatorText(const QDateTime &date);
    /// The time in a bubble, "HH:mm".
    Q_INVOKABLE static QString bubbleTime(const QDateTime &date);
    /// floor((day of the year + 10 - weekday) / 7), weekday 1 (Monday) to 7 (Sunday).
    static int weekOfYear(const QDate &date);
};

} // namespace qv
