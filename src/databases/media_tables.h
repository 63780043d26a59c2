#pragma once

#include "models/messenger/messenger_media_with_files.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <optional>

namespace qv {

/**
 * @brief A partial messenger_media row for an insert: every column present or absent; only
 * present values are written. `media_id`, `user_id`, `dialog_id` and `type` are required.
 */
struct MessengerMediaCompanion
{
    std::optional<QString> mediaId;
    std::optional<QString> userId;
    std::optional<QString> dialogId;
    std::optional<QString> messageId;
    std::optional<QString> type;
    std::optional<QString> downloadStatus;
    std::optional<QDateTime> createdAt;
};

/// A partial media_file row for an insert; `messenger_media_id`, `name` and `task_id` are required.
struct MediaFileCompanion
{
    std::optional<qint64> messengerMediaId;
    std::optional<QString> name;
    std::optional<QString> filePath;
    std::optional<QString> taskId;
    std::optional<QDateTime> createdAt;
};

/**
 * @brief The schema of "media.sqlite" and the mapping between its rows and the records.
 *
 * Dates are whole seconds since the epoch (INTEGER), written from the local clock and read
 * back as local time.
 */
namespace MediaTables {

inline constexpr int schemaVersion = 1;

/// Foreign keys on; the tables made when the file is new (user_version 0). Throws
/// DamagedDatabase for a file that is not a database, is malformed, or whose tables are not
/// this version's.
void onOpen(QSqlDatabase &database);

/// The columns of each table for a select, each prefixed with the table's alias.
QString mediaColumns(const QString &alias);
QString fileColumns(const QString &alias);
/// The number of columns those give.
inline constexpr int mediaColumnCount = 9;
inline constexpr int fileColumnCount = 7;

/// A row read from the query's current record, starting at column `first`.
MessengerMediaData readMedia(const QSqlQuery &query, int first);
/// None when the joined row is absent (its id is NULL).
std::optional<MediaFileRow> readFile(const QSqlQuery &query, int first);

/// Throws SqlError naming the missing column.
void checkInsert(const MessengerMediaCompanion &row);
void checkInsert(const MediaFileCompanion &row);

/// Prepares a statement; throws SqlError.
QSqlQuery prepare(QSqlDatabase &database, const QString &sql);
/// Executes a prepared statement; throws SqlError (DamagedDatabase when SQLite finds the file
/// malformed or no database).
void exec(QSqlQuery &query);

/// Bindable values: a typed NULL for none.
QVariant textValue(const std::optional<QString> &text);
/// A text for a NOT NULL column: an empty text, never NULL (Qt binds a null QString as NULL).
QVariant requiredText(const QString &text);
QVariant dateValue(const std::optional<QDateTime> &date);

} // namespace MediaTables

} // namespace qv
