#pragma once

#include "models/messenger/messenger_dialog_chat_message.h"

#include <QDateTime>
#include <QString>

namespace qv {

/**
 * @brief The moment of a chat message in the computer's local time.
 *
 * The service writes a date without a zone ("2026-07-01 09:30:00.000000") beside the zone it
 * is in: an offset ("+03:00"), a zone name ("Europe/Kyiv", "UTC") or an abbreviation. The date
 * is read in that zone (the zone's offset on that very day, so daylight-saving changes come
 * out right), in UTC when the zone is missing or unknown, and then turned into local time.
 * A date that names its own offset keeps it. A message this program made itself carries the
 * local abbreviation and is read as local time. Invalid text gives an invalid date-time.
 *
 * The result is the local wall time as a date-time at the local offset of that moment
 * (Qt::OffsetFromUTC): its date, time and offset are the local ones, and it compares equal
 * to the same moment in any form. A long history is read without a zone-file check per
 * message (see the source).
 */
QDateTime messageLocalTime(const MessengerDialogChatMessageTimestamp &timestamp);

/// The same for a bare date and zone text.
QDateTime messageLocalTime(const QString &date, const QString &zone);

/// The moment `utcMs` (milliseconds since 1970 UTC) in the same local form, read as quickly.
QDateTime localTimeOf(qint64 utcMs);

} // namespace qv
