#include "databases/media_tables.h"

#include "databases/background_sql_connection.h"

#include <QSqlError>
#include <QStringList>
#include <QTimeZone>

namespace qv::MediaTables {

namespace {

const QStringList kMediaColumns { QStringLiteral("id"), QStringLiteral("media_id"), QStringLiteral("user_id"),
    QStringLiteral("dialog_id"), QStringLiteral("message_id"), QStringLiteral("type"),
    QStringLiteral("download_status"), QStringLiteral("created_at"), QStringLiteral("updated_at") };

const QStringList kFileColumns { QStringLiteral("id"), QStringLiteral("messenger_media_id"),
    QStringLiteral("name"), QStringLiteral("file_path"), QStringLiteral("task_id"),
    QStringLiteral("created_at"), QStringLiteral("updated_at") };

// One media row per attachment and manager: UNIQUE(media_id, user_id) keeps two reconciliations
// of the same messages from recording an attachment twice (a single-row read would then fail).
const char *const kCreateMedia = "CREATE TABLE IF NOT EXISTS messenger_media ("
                                 "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                                 "media_id TEXT NOT NULL, "
                                 "user_id TEXT NOT NULL, "
                                 "dialog_id TEXT NOT NULL, "
                                 "message_id TEXT NULL, "
                                 "type TEXT NOT NULL, "
                                 "download_status TEXT NULL, "
                                 "created_at INTEGER NULL, "
                                 "updated_at INTEGER NULL, "
                                 "UNIQUE (media_id, user_id))";

QString createFileTable(const char *name)
{
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS %1 ("
        "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
        "messenger_media_id INTEGER NOT NULL REFERENCES messenger_media (id) ON DELETE CASCADE, "
        "name TEXT NOT NULL, "
        "file_path TEXT NULL, "
        "task_id TEXT NOT NULL, "
        "created_at INTEGER NULL, "
        "updated_at INTEGER NULL)")
        .arg(QLatin1String(name));
}

// The dialogue's media are read by dialog_id and joined by messenger_media_id; without these
// a dialogue's query (and every cascade) scans whole tables.
const char *const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS messenger_media_dialog_id ON messenger_media (dialog_id)",
    "CREATE INDEX IF NOT EXISTS media_file_messenger_media_id ON media_file (messenger_media_id)",
    "CREATE INDEX IF NOT EXISTS media_thumbnail_messenger_media_id ON media_thumbnail (messenger_media_id)",
};

void run(QSqlDatabase &database, const QString &sql)
{
    QSqlQuery query = prepare(database, sql);
    exec(query);
}

QString columns(const QStringList &names, const QString &alias)
{
    QStringList out;
    for (const QString &name : names)
        out << alias + u'.' + name;
    return out.join(QStringLiteral(", "));
}

std::optional<QString> optionalText(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional(value.toString());
}

std::optional<QDateTime> optionalDate(const QVariant &value)
{
    // In the system's time zone object rather than Qt::LocalTime: the same local time, but
    // Qt::LocalTime asks the C library for every value (several microseconds each, half of a
    // dialogue's query), while the zone object keeps its transitions.
    thread_local const QTimeZone local = QTimeZone::systemTimeZone();
    return value.isNull() ? std::nullopt
                          : std::optional(QDateTime::fromSecsSinceEpoch(value.toLongLong(), local));
}

void require(bool present, const char *table, const char *column)
{
    if (!present)
        throw SqlError(
            std::string("insert into ") + table + ": the required column " + column + " is missing");
}

} // namespace

void onOpen(QSqlDatabase &database)
{
    run(database, QStringLiteral("PRAGMA foreign_keys = ON"));
    // Every statement commits on its own: with the default rollback journal each one waits
    // for several flushes to the disk (tens of milliseconds on a busy disk, which made a chat
    // of a hundred attachments take seconds to reconcile). The write-ahead log flushes only
    // at checkpoints; a killed process loses nothing, a power cut at most the last commits.
    run(database, QStringLiteral("PRAGMA journal_mode = WAL"));
    run(database, QStringLiteral("PRAGMA synchronous = NORMAL"));
    QSqlQuery version = prepare(database, QStringLiteral("PRAGMA user_version"));
    exec(version);
    const int current = version.next() ? version.value(0).toInt() : 0;
    version.finish();
    if (current != 0)
        return; // made by this version (no upgrade path exists at version 1)
    if (!database.transaction())
        throw SqlError("cannot begin the schema transaction: " + database.lastError().text().toStdString());
    try {
        run(database, QString::fromLatin1(kCreateMedia));
        run(database, createFileTable("media_file"));
        run(database, createFileTable("media_thumbnail"));
        for (const char *index : kIndexes)
            run(database, QString::fromLatin1(index));
        run(database, QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
    } catch (...) {
        database.rollback();
        throw;
    }
    if (!database.commit())
        throw SqlError("cannot commit the schema: " + database.lastError().text().toStdString());
}

QString mediaColumns(const QString &alias)
{
    return columns(kMediaColumns, alias);
}

QString fileColumns(const QString &alias)
{
    return columns(kFileColumns, alias);
}

MessengerMediaData readMedia(const QSqlQuery &query, int first)
{
    MessengerMediaData row;
    row.id = query.value(first).toLongLong();
    row.mediaId = query.value(first + 1).toString();
    row.userId = query.value(first + 2).toString();
    row.dialogId = query.value(first + 3).toString();
    row.messageId = optionalText(query.value(first + 4));
    row.type = query.value(first + 5).toString();
    row.downloadStatus = optionalText(query.value(first + 6));
    row.createdAt = optionalDate(query.value(first + 7));
    row.updatedAt = optionalDate(query.value(first + 8));
    return row;
}

std::optional<MediaFileRow> readFile(const QSqlQuery &query, int first)
{
    if (query.value(first).isNull())
        return std::nullopt;
    MediaFileRow row;
    row.id = query.value(first).toLongLong();
    row.messengerMediaId = query.value(first + 1).toLongLong();
    row.name = query.value(first + 2).toString();
    row.filePath = optionalText(query.value(first + 3));
    row.taskId = query.value(first + 4).toString();
    row.createdAt = optionalDate(query.value(first + 5));
    row.updatedAt = optionalDate(query.value(first + 6));
    return row;
}

void checkInsert(const MessengerMediaCompanion &row)
{
    require(row.mediaId.has_value(), "messenger_media", "media_id");
    require(row.userId.has_value(), "messenger_media", "user_id");
    require(row.dialogId.has_value(), "messenger_media", "dialog_id");
    require(row.type.has_value(), "messenger_media", "type");
}

void checkInsert(const MediaFileCompanion &row)
{
    require(row.messengerMediaId.has_value(), "media_file", "messenger_media_id");
    require(row.name.has_value(), "media_file", "name");
    require(row.taskId.has_value(), "media_file", "task_id");
}

QSqlQuery prepare(QSqlDatabase &database, const QString &sql)
{
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw SqlError(
            "cannot prepare \"" + sql.toStdString() + "\": " + query.lastError().text().toStdString());
    return query;
}

void exec(QSqlQuery &query)
{
    if (!query.exec())
        throw SqlError(query.lastError().text().toStdString());
}

QVariant textValue(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant(QMetaType::fromType<QString>());
}

QVariant requiredText(const QString &text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

QVariant dateValue(const std::optional<QDateTime> &date)
{
    return date ? QVariant(date->toSecsSinceEpoch()) : QVariant(QMetaType::fromType<qint64>());
}

} // namespace qv::MediaTables
