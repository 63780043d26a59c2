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

/// The columns a table has, in order.
QStringList columnsOf(QSqlDatabase &database, const QString &table)
{
    QSqlQuery info = prepare(database, QStringLiteral("PRAGMA table_info(%1)").arg(table));
    exec(info);
    QStringList names;
    while (info.next())
        names << info.value(1).toString();
    return names;
}

/// Whether the media table keeps one row per media and manager (the inserts rely on it).
bool hasUniqueMediaAndUser(QSqlDatabase &database)
{
    QSqlQuery indexes = prepare(database, QStringLiteral("PRAGMA index_list(messenger_media)"));
    exec(indexes);
    QStringList unique;
    while (indexes.next()) {
        if (indexes.value(2).toInt() == 1)
            unique << indexes.value(1).toString();
    }
    indexes.finish();
    for (const QString &index : unique) {
        QSqlQuery info = prepare(database, QStringLiteral("PRAGMA index_info(\"%1\")").arg(index));
        exec(info);
        QStringList columns;
        while (info.next())
            columns << info.value(2).toString();
        if (columns == QStringList { QStringLiteral("media_id"), QStringLiteral("user_id") })
            return true;
    }
    return false;
}

/// Throws DamagedDatabase unless the file reads whole and its tables are this version's.
void checkFile(QSqlDatabase &database)
{
    QSqlQuery check = prepare(database, QStringLiteral("PRAGMA quick_check"));
    exec(check);
    const QString verdict = check.next() ? check.value(0).toString() : QStringLiteral("no answer");
    check.finish();
    if (verdict != u"ok")
        throw DamagedDatabase("the file is malformed: " + verdict.toStdString());
    const std::pair<const char *, const QStringList *> tables[] = { { "messenger_media", &kMediaColumns },
        { "media_file", &kFileColumns }, { "media_thumbnail", &kFileColumns } };
    for (const auto &[table, expected] : tables) {
        const QStringList found = columnsOf(database, QLatin1String(table));
        if (found != *expected)
            throw DamagedDatabase(std::string("the table ") + table + " has the columns ("
                + found.join(QStringLiteral(", ")).toStdString() + ")");
    }
    if (!hasUniqueMediaAndUser(database))
        throw DamagedDatabase("the table messenger_media does not keep one row per media and manager");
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
    if (current != 0) {
        checkFile(database); // made by this version (no upgrade path exists at version 1)
        return;
    }
    // No version, yet tables of these names: made by something else, or cut off while they
    // were made. They are kept only when they are ours.
    QSqlQuery tables = prepare(database,
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                       "AND name IN ('messenger_media', 'media_file', 'media_thumbnail')"));
    exec(tables);
    const bool existing = tables.next() && tables.value(0).toInt() > 0;
    tables.finish();
    if (existing)
        checkFile(database);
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
    // Tables of the same names made by something else are kept by the statements above.
    checkFile(database);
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

namespace {

[[noreturn]] void fail(const QSqlError &error, const std::string &context)
{
    // SQLITE_CORRUPT (11) and SQLITE_NOTADB (26), also as extended codes: the file is damaged.
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    if (ok && (code == 11 || code == 26))
        throw DamagedDatabase(context + error.text().toStdString());
    throw SqlError(context + error.text().toStdString());
}

} // namespace

QSqlQuery prepare(QSqlDatabase &database, const QString &sql)
{
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(query.lastError(), "cannot prepare \"" + sql.toStdString() + "\": ");
    return query;
}

void exec(QSqlQuery &query)
{
    if (!query.exec())
        fail(query.lastError(), std::string());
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
