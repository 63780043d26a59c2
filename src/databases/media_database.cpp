/*
 * Turns each call on the attachment store into one job on the connection's thread and returns the
 * task that delivers the job's result or its exception. Arguments are copied into the job, because
 * it may run after the caller's own variables are gone. Column lists, row decoding and NULL
 * handling come from MediaTables, so a SELECT and its reader agree on positions only while both
 * use the same lists. Jobs run one after another, so a job of several statements has no other job
 * between its steps. No transaction is opened here: if a later statement fails, the earlier ones
 * stay written.
 */
#include "databases/media_database.h"

#include "app/app_logs.h"
#include "databases/background_sql_connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QSqlQuery>
#include <QStandardPaths>

namespace qv {

using namespace MediaTables;

namespace {

QDateTime now()
{
    return QDateTime::currentDateTime();
}

// The columns come out as nine of the media row (0 to 8), seven of the file (9 to 15) and seven of
// the thumbnail (16 to 22); readEntity depends on this order. The outer joins keep a media row
// that has no file or thumbnail. Two files and three thumbnails of one media give six rows. The
// condition becomes part of the SQL text, so values belong in placeholders.
QString entitySelect(const QString &where)
{
    return QStringLiteral("SELECT %1, %2, %3 FROM messenger_media m "
                          "LEFT OUTER JOIN media_file f ON f.messenger_media_id = m.id "
                          "LEFT OUTER JOIN media_thumbnail t ON t.messenger_media_id = m.id WHERE %4")
        .arg(mediaColumns(QStringLiteral("m")), fileColumns(QStringLiteral("f")),
            fileColumns(QStringLiteral("t")), where);
}

MessengerMediaWithFiles readEntity(const QSqlQuery &query)
{
    MessengerMediaWithFiles entry;
    entry.media = readMedia(query, 0);
    // An outer join without a match fills the file's columns with NULL; readFile sees the NULL id
    // and returns none, so the entry's member stays unset.
    if (auto file = readFile(query, mediaColumnCount))
        entry.file = MediaFileData { *file };
    if (auto thumbnail = readFile(query, mediaColumnCount + fileColumnCount))
        entry.thumbnail = MediaThumbnailData { *thumbnail };
    return entry;
}

/// The one row of a joined read, none for no row; several rows are an error.
std::optional<MessengerMediaWithFiles> singleEntity(QSqlQuery &query)
{
    exec(query);
    if (!query.next())
        return std::nullopt;
    MessengerMediaWithFiles entry = readEntity(query);
    // Asks for a second row only after the first was copied out, since a forward-only query cannot
    // step back to it.
    if (query.next())
        throw SqlError("Too many rows: a single row was expected");
    return entry;
}

// Holds the shared pointer where both instance() and the exit routine can reach it:
// qAddPostRoutine takes a plain function, so its lambda cannot capture anything.
std::shared_ptr<MediaDatabase> &processInstance()
{
    static std::shared_ptr<MediaDatabase> database;
    return database;
}

} // namespace

std::shared_ptr<MediaDatabase> MediaDatabase::instance()
{
    // The check and the creation must be one step; otherwise two threads could each find the
    // pointer empty and make a connection of their own.
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    auto &database = processInstance();
    if (!database) {
        database = std::make_shared<MediaDatabase>(defaultFilePath());
        // The connection's thread ends with the application, not after it.
        qAddPostRoutine([] {
            // Closing does not reset the pointer, so a later instance() still returns this object,
            // and its new jobs fail.
            if (auto &made = processInstance())
                made->close();
        });
    }
    return database;
}

// Qt builds this folder from the organization and application names, so they must be set before
// the first instance() call.
QString MediaDatabase::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/media.sqlite");
}

// MediaTables::onOpen turns foreign keys on, which SQLite keeps per connection, so it has to run
// at each opening; the cascading deletes depend on it. The last argument lets a file that onOpen
// reports as damaged be moved aside and replaced.
MediaDatabase::MediaDatabase(QString filePath)
    : m_connection(std::make_unique<BackgroundSqlConnection>(std::move(filePath), &MediaTables::onOpen, true))
{
    log.d(this, QStringLiteral("_openConnection"));
}

// Defined here because the header only forward-declares BackgroundSqlConnection, and the
// unique_ptr needs the complete type to delete it.
MediaDatabase::~MediaDatabase() = default;

const QString &MediaDatabase::filePath() const
{
    return m_connection->filePath();
}

QThread *MediaDatabase::connectionThread() const
{
    return m_connection->thread();
}

void MediaDatabase::close()
{
    m_connection->close();
}

// An existing row of the same media and user is left as it is: the other values passed in are
// dropped and its id is returned. The id is read with a SELECT because SQLite's last insert id
// does not change when the conflict clause skips the insert. If the pair is row 5 and the latest
// insert made row 9, the last insert id would say 9, while the SELECT gives 5.
QCoro::Task<qint64> MediaDatabase::insertMedia(MessengerMediaCompanion row)
{
    log.d(this, QStringLiteral("insertMedia: mediaId: ") + row.mediaId.value_or(QString()));
    return m_connection->run<qint64>([row](QSqlDatabase &database) {
        // Must come before the binds, which dereference these optionals. It throws inside the job,
        // so a missing column fails the task and not the call itself.
        checkInsert(row);
        QSqlQuery insert = prepare(database,
            QStringLiteral("INSERT INTO messenger_media (media_id, user_id, dialog_id, message_id, type, "
                           "download_status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?) "
                           "ON CONFLICT (media_id, user_id) DO NOTHING"));
        insert.addBindValue(requiredText(*row.mediaId));
        insert.addBindValue(requiredText(*row.userId));
        insert.addBindValue(requiredText(*row.dialogId));
        insert.addBindValue(textValue(row.messageId));
        insert.addBindValue(requiredText(*row.type));
        insert.addBindValue(textValue(row.downloadStatus));
        insert.addBindValue(dateValue(row.createdAt));
        exec(insert);
        // Statements run one at a time, so this finds the row just written or the one that was
        // there already.
        QSqlQuery select = prepare(
            database, QStringLiteral("SELECT id FROM messenger_media WHERE media_id = ? AND user_id = ?"));
        // Bound as in the insert: a null string was stored as empty text and is found again only
        // if it is looked up as empty text.
        select.addBindValue(requiredText(*row.mediaId));
        select.addBindValue(requiredText(*row.userId));
        exec(select);
        if (!select.next())
            throw SqlError("insertMedia: the row is missing after the insert");
        return select.value(0).toLongLong();
    });
}

// The media row must exist already, or the foreign key rejects the insert. Nothing makes file rows
// unique per media: a second call for the same media adds a second row, after which
// getMediaEntity() and getTaskId() fail with too many rows.
QCoro::Task<qint64> MediaDatabase::insertMediaFile(MediaFileCompanion row)
{
    log.d(this,
        QStringLiteral("insertMediaFile: messengerMediaId: ")
            + (row.messengerMediaId ? QString::number(*row.messengerMediaId) : QStringLiteral("null")));
    return m_connection->run<qint64>([row](QSqlDatabase &database) {
        checkInsert(row);
        QSqlQuery insert = prepare(database,
            QStringLiteral(
                "INSERT INTO media_file (messenger_media_id, name, file_path, task_id, created_at) "
                "VALUES (?, ?, ?, ?, ?)"));
        insert.addBindValue(*row.messengerMediaId);
        insert.addBindValue(requiredText(*row.name));
        insert.addBindValue(textValue(row.filePath));
        insert.addBindValue(requiredText(*row.taskId));
        insert.addBindValue(dateValue(row.createdAt));
        exec(insert);
        // Reliable here, unlike in insertMedia(): a plain INSERT either adds a row or exec()
        // throws.
        return insert.lastInsertId().toLongLong();
    });
}

// A media id is unique only together with a user id, so several rows may match; LIMIT 1 takes one
// of them instead of failing as getTaskId() does.
QCoro::Task<std::optional<MessengerMediaData>> MediaDatabase::getMedia(QString mediaId)
{
    log.d(this, QStringLiteral("getMedia: mediaId: ") + mediaId);
    return m_connection->run<std::optional<MessengerMediaData>>(
        [mediaId](QSqlDatabase &database) -> std::optional<MessengerMediaData> {
            QSqlQuery query = prepare(database,
                QStringLiteral("SELECT %1 FROM messenger_media m WHERE m.media_id = ? LIMIT 1")
                    .arg(mediaColumns(QStringLiteral("m"))));
            query.addBindValue(requiredText(mediaId));
            exec(query);
            if (!query.next())
                return std::nullopt;
            return readMedia(query, 0);
        });
}

// The id is the primary key, so more than one row can come only from the joins, when the media has
// several file or thumbnail rows.
QCoro::Task<std::optional<MessengerMediaWithFiles>> MediaDatabase::getMediaEntity(qint64 entityId)
{
    log.d(this, QStringLiteral("getMediaEntity: entityId: ") + QString::number(entityId));
    return m_connection->run<std::optional<MessengerMediaWithFiles>>([entityId](QSqlDatabase &database) {
        QSqlQuery query = prepare(database, entitySelect(QStringLiteral("m.id = ?")));
        query.addBindValue(entityId);
        return singleEntity(query);
    });
}

// Returns none both for an unknown media id and for a media without a file row. The search is by
// media id alone, so the same media stored for two users already gives two rows and fails, even if
// neither has a file.
QCoro::Task<std::optional<QString>> MediaDatabase::getTaskId(QString mediaId)
{
    log.d(this, QStringLiteral("getTaskId: mediaId: ") + mediaId);
    return m_connection->run<std::optional<QString>>([mediaId](
                                                         QSqlDatabase &database) -> std::optional<QString> {
        QSqlQuery query = prepare(database,
            QStringLiteral("SELECT %1, %2 FROM messenger_media m "
                           "LEFT OUTER JOIN media_file f ON f.messenger_media_id = m.id WHERE m.media_id = ?")
                .arg(mediaColumns(QStringLiteral("m")), fileColumns(QStringLiteral("f"))));
        query.addBindValue(requiredText(mediaId));
        exec(query);
        if (!query.next())
            return std::nullopt;
        const auto file = readFile(query, mediaColumnCount);
        if (query.next())
            throw SqlError("Too many rows: a single row was expected");
        return file ? std::optional(file->taskId) : std::nullopt;
    });
}

QCoro::Task<std::optional<QString>> MediaDatabase::getMediaFilePath(qint64 entityId)
{
    log.d(this, QStringLiteral("getMediaFilePath: messengerMediaId: ") + QString::number(entityId));
    return m_connection->run<std::optional<QString>>(
        [entityId](QSqlDatabase &database) -> std::optional<QString> {
            QSqlQuery query = prepare(database,
                QStringLiteral("SELECT file_path FROM media_file WHERE messenger_media_id = ? LIMIT 1"));
            query.addBindValue(entityId);
            exec(query);
            // A missing row and a row whose path is NULL both count as no path; the value may be
            // read only after next() has succeeded.
            if (!query.next() || query.value(0).isNull())
                return std::nullopt;
            return query.value(0).toString();
        });
}

QCoro::Task<int> MediaDatabase::removeMediaFile(qint64 entityId)
{
    log.d(this, QStringLiteral("removeMediaFile: messengerMediaId: ") + QString::number(entityId));
    return m_connection->run<int>([entityId](QSqlDatabase &database) {
        QSqlQuery query
            = prepare(database, QStringLiteral("DELETE FROM media_file WHERE messenger_media_id = ?"));
        query.addBindValue(entityId);
        exec(query);
        return query.numRowsAffected();
    });
}

QCoro::Task<int> MediaDatabase::updateMediaMessageId(QString mediaId, QString messageId)
{
    log.d(this,
        QStringLiteral("updateMediaMessageId: mediaId: ") + mediaId + QStringLiteral(", messageId: ")
            + messageId);
    // Taken before the job is queued, so updated_at is the time of the request: a call made at
    // 12:00:00 that waits three seconds behind other jobs still stores 12:00:00.
    const QDateTime at = now();
    return m_connection->run<int>([mediaId, messageId, at](QSqlDatabase &database) {
        QSqlQuery query = prepare(database,
            QStringLiteral("UPDATE messenger_media SET message_id = ?, updated_at = ? WHERE media_id = ?"));
        query.addBindValue(requiredText(messageId));
        query.addBindValue(at.toSecsSinceEpoch());
        query.addBindValue(requiredText(mediaId));
        exec(query);
        // SQLite counts the rows the WHERE clause matched, including those that already held this
        // message id; 0 means the media id is unknown.
        return query.numRowsAffected();
    });
}

QCoro::Task<int> MediaDatabase::updateMediaFileType(QString mediaId, QString type)
{
    log.d(
        this, QStringLiteral("updateMediaFileType: mediaId: ") + mediaId + QStringLiteral(", type: ") + type);
    const QDateTime at = now();
    return m_connection->run<int>([mediaId, type, at](QSqlDatabase &database) {
        QSqlQuery query = prepare(database,
            QStringLiteral("UPDATE messenger_media SET type = ?, updated_at = ? WHERE media_id = ?"));
        // The type column is NOT NULL, so a null string is written as empty text instead of
        // failing the update.
        query.addBindValue(requiredText(type));
        query.addBindValue(at.toSecsSinceEpoch());
        query.addBindValue(requiredText(mediaId));
        exec(query);
        return query.numRowsAffected();
    });
}

QCoro::Task<QStringList> MediaDatabase::getUsersAllDialogIds(QString userId)
{
    log.d(this, QStringLiteral("getUsersAllDialogIds: userId: ") + userId);
    return m_connection->run<QStringList>([userId](QSqlDatabase &database) {
        QSqlQuery query = prepare(
            database, QStringLiteral("SELECT dialog_id FROM messenger_media WHERE user_id = ? ORDER BY id"));
        query.addBindValue(requiredText(userId));
        exec(query);
        QStringList ids;
        while (query.next()) {
            const QString id = query.value(0).toString();
            // Rows come in id order, so keeping the first occurrence turns the dialogues B, A, B
            // into B, A.
            if (!ids.contains(id))
                ids << id;
        }
        return ids;
    });
}

QCoro::Task<> MediaDatabase::clearDatabase()
{
    log.d(this, QStringLiteral("clearDatabase"));
    return m_connection->run<void>([](QSqlDatabase &database) {
        // Child tables go first, so the cascade has nothing left to do when the media rows are
        // deleted. Each DELETE commits by itself. The ids are AUTOINCREMENT, so numbering goes on
        // after a clear and old ids are not given out again.
        for (const char *table : { "media_file", "media_thumbnail", "messenger_media" }) {
            QSqlQuery query = prepare(database, QStringLiteral("DELETE FROM ") + QLatin1String(table));
            exec(query);
        }
    });
}

QCoro::Task<MediaEntries> MediaDatabase::getMediaForDialog(QString dialogId)
{
    log.d(this, QStringLiteral("getMediaForDialog: dialogId: ") + dialogId);
    return m_connection->run<MediaEntries>([dialogId](QSqlDatabase &database) {
        QSqlQuery query = prepare(database, entitySelect(QStringLiteral("m.dialog_id = ?")));
        query.addBindValue(requiredText(dialogId));
        exec(query);
        MediaEntries entries;
        while (query.next()) {
            MessengerMediaWithFiles entry = readEntity(query);
            // Copied before the entry is moved into the map, since the key is part of that entry.
            // Joined rows of one media, and rows of different users with the same media id, fall
            // on one key.
            const QString mediaId = entry.media.mediaId;
            entries.insert_or_assign(mediaId, std::move(entry));
        }
        return entries;
    });
}

// Looks up one row id first, so a single row changes even when several users hold the media,
// unlike updateMediaMessageId(), which changes them all.
QCoro::Task<> MediaDatabase::updateMediaStatus(QString mediaId, TransferStatus status)
{
    log.d(this, QStringLiteral("updateMediaStatus: ") + enumName(status));
    const QDateTime at = now();
    return m_connection->run<void>([mediaId, status, at](QSqlDatabase &database) {
        QSqlQuery select
            = prepare(database, QStringLiteral("SELECT id FROM messenger_media WHERE media_id = ? LIMIT 1"));
        select.addBindValue(requiredText(mediaId));
        exec(select);
        if (!select.next())
            throw SqlError("updateMediaStatus: no media row for " + mediaId.toStdString());
        const qint64 id = select.value(0).toLongLong();
        // Ends the read before the same table is updated; the id has to be taken out first,
        // because finish() gives up the current row.
        select.finish();
        QSqlQuery update = prepare(database,
            QStringLiteral("UPDATE messenger_media SET download_status = ?, updated_at = ? WHERE id = ?"));
        update.addBindValue(enumName(status));
        update.addBindValue(at.toSecsSinceEpoch());
        update.addBindValue(id);
        exec(update);
    });
}

QCoro::Task<int> MediaDatabase::deleteDialogMedia(QString dialogId)
{
    log.d(this, QStringLiteral("deleteDialogMedia: dialogId: ") + dialogId);
    return m_connection->run<int>([dialogId](QSqlDatabase &database) {
        QSqlQuery query
            = prepare(database, QStringLiteral("DELETE FROM messenger_media WHERE dialog_id = ?"));
        query.addBindValue(requiredText(dialogId));
        exec(query);
        // Counts media rows only: SQLite leaves rows removed by a foreign key cascade out of this
        // number.
        return query.numRowsAffected();
    });
}

QCoro::Task<int> MediaDatabase::moveFilePaths(QString oldFolder, QString newFolder)
{
    log.d(this, QStringLiteral("moveFilePaths: ") + oldFolder + QStringLiteral(" -> ") + newFolder);
    return m_connection->run<int>([oldFolder, newFolder](QSqlDatabase &database) {
        // The slash ends the match at a folder boundary: "/a/b/" matches "/a/b/x.jpg" but not
        // "/a/bc/x.jpg". Both folders are therefore expected without a trailing slash.
        const QString prefix = oldFolder + u'/';
        int changed = 0;
        for (const char *table : { "media_file", "media_thumbnail" }) {
            // Compared as a prefix, not with LIKE: a folder's name may hold "%" or "_".
            QSqlQuery query = prepare(database,
                QStringLiteral("UPDATE %1 SET file_path = ? || substr(file_path, ?) "
                               "WHERE substr(file_path, 1, ?) = ?")
                    .arg(QLatin1String(table)));
            query.addBindValue(newFolder + u'/');
            // SQLite counts characters, not UTF-16 units.
            const auto length = prefix.toUcs4().size();
            // substr() counts from 1, so the rest of the path starts one past the prefix. Moving
            // "/a/b" to "/c" gives a length of 5 and a start of 6, and "/a/b/x.jpg" becomes "/c/"
            // plus "x.jpg". A NULL path never equals the prefix and stays as it is.
            query.addBindValue(length + 1);
            query.addBindValue(length);
            query.addBindValue(prefix);
            exec(query);
            changed += query.numRowsAffected();
        }
        return changed;
    });
}

// Compares the path as exact text, so another spelling of the same location is not found;
// thumbnail paths are not searched.
QCoro::Task<bool> MediaDatabase::isFileRecorded(QString filePath)
{
    log.d(this, QStringLiteral("isFileRecorded"));
    return m_connection->run<bool>([filePath](QSqlDatabase &database) {
        QSqlQuery query
            = prepare(database, QStringLiteral("SELECT 1 FROM media_file WHERE file_path = ? LIMIT 1"));
        query.addBindValue(requiredText(filePath));
        exec(query);
        return query.next();
    });
}

} // namespace qv
