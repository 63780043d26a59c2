#pragma once

#include "databases/media_tables.h"
#include "models/messenger/messenger_media_with_files.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

class QThread;

namespace qv {

class BackgroundSqlConnection;

/// Media id -> stored entry, as a dialogue's query gives it.
using MediaEntries = std::map<QString, MessengerMediaWithFiles>;

/**
 * @brief "media.sqlite": the local record of every messenger attachment (tables
 * `messenger_media`, `media_file`, `media_thumbnail`; schema version 1; foreign keys on).
 *
 * The media engine is its only user. The file is opened by the first statement, on a
 * background connection: every operation is asynchronous and runs in the order issued, and
 * no SQL runs on the caller's thread. Nothing is caught here: a failure of the SQL layer
 * (SqlError) fails the returned task. A file found damaged when it is opened (not a database,
 * malformed, tables of other columns, a folder in its place) is moved aside with a warning in
 * the log and a new one is made: the attachments' files stay on disk and are recorded again
 * as the chats are read.
 *
 * One instance per process (instance(), the file in the application-support folder); tests
 * and benchmarks may open other files with the constructor.
 */
class MediaDatabase
{
public:
    /// The process-wide database, made at the first call (the file is not opened yet).
    static std::shared_ptr<MediaDatabase> instance();
    /// "media.sqlite" in the application-support folder.
    static QString defaultFilePath();

    explicit MediaDatabase(QString filePath);
    ~MediaDatabase();

    const QString &filePath() const;
    /// The thread the statements run on (for tests).
    QThread *connectionThread() const;
    /// Ends the connection after the statements already issued.
    void close();

    /// Inserts one media row (or finds the row of the same media and manager); its row id.
    QCoro::Task<qint64> insertMedia(MessengerMediaCompanion row);
    /// Inserts one file row; its row id.
    QCoro::Task<qint64> insertMediaFile(MediaFileCompanion row);
    /// The media row of a media id (the first one), or none.
    QCoro::Task<std::optional<MessengerMediaData>> getMedia(QString mediaId);
    /// The entry of a row id with its file and thumbnail; fails when the joins give several rows.
    QCoro::Task<std::optional<MessengerMediaWithFiles>> getMediaEntity(qint64 entityId);
    /// The task id of the media's file row, or none; fails when the joins give several rows.
    QCoro::Task<std::optional<QString>> getTaskId(QString mediaId);
    /// The path of a file row of the row id, or none.
    QCoro::Task<std::optional<QString>> getMediaFilePath(qint64 entityId);
    /// Deletes the file rows of a row id; how many.
    QCoro::Task<int> removeMediaFile(qint64 entityId);
    /// Sets the message id of every row of the media id; how many changed.
    QCoro::Task<int> updateMediaMessageId(QString mediaId, QString messageId);
    /// Sets the media type text of every row of the media id; how many changed.
    QCoro::Task<int> updateMediaFileType(QString mediaId, QString type);
    /// The manager's dialogue ids with media, without repeats, in first-seen order.
    QCoro::Task<QStringList> getUsersAllDialogIds(QString userId);
    /// Deletes every row of the three tables.
    QCoro::Task<> clearDatabase();
    /// The dialogue's media with their file and thumbnail rows (the last joined row wins).
    QCoro::Task<MediaEntries> getMediaForDialog(QString dialogId);
    /// Stores a transfer status of the media's (first) row; fails when there is none.
    QCoro::Task<> updateMediaStatus(QString mediaId, TransferStatus status);
    /// Deletes the dialogue's media rows (their file rows go by the cascade); how many.
    QCoro::Task<int> deleteDialogMedia(QString dialogId);
    /// The file and thumbnail rows of files in `oldFolder` (or below it) name the same file in
    /// `newFolder` (the media cache moved); how many rows changed.
    QCoro::Task<int> moveFilePaths(QString oldFolder, QString newFolder);
    /// Whether a file row names this path.
    QCoro::Task<bool> isFileRecorded(QString filePath);

private:
    std::unique_ptr<BackgroundSqlConnection> m_connection;
};

} // namespace qv
