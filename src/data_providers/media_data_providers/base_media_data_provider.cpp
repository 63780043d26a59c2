/*
 * Keeps three views of an attachment in step: its database row, its file on disk and its live
 * state in m_mediaStates. requestMediaFiles() compares the messages' media with rows and files,
 * repairs or downloads what is lacking, and calls getStreamUpdatesFromDb() to bring the rows into
 * the map; updateMediaStream() goes the other way, from the map to the row. Both end in publish().
 * Since operations are suspended at each database call, they take a SessionGuard first and test it
 * after each wait, and m_clock orders memory changes against reads still under way.
 */
#include "data_providers/media_data_providers/base_media_data_provider.h"

#include "app/app_logs.h"
#include "data_providers/media_data_providers/media_file_names.h"
#include "data_providers/media_data_providers/media_folders.h"
#include "data_providers/media_data_providers/transfer/file_transfer_service.h"
#include "databases/media_database.h"
#include "services/helpers/off_thread.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QUuid>

namespace qv {

namespace {

// Tells whether a row claims a transfer that should be in flight. An enqueued row does not count,
// as nothing of it has begun, and neither does a row without a status.
bool isUnfinishedTransfer(const std::optional<QString> &status)
{
    return status
        && (*status == enumName(TransferStatus::running)
            || *status == enumName(TransferStatus::waitingToRetry)
            || *status == enumName(TransferStatus::paused));
}

} // namespace

BaseMediaDataProvider::BaseMediaDataProvider(
    std::shared_ptr<MediaDatabase> database, FileTransferService &transfers, QObject *parent)
    : QObject(parent)
    , m_database(std::move(database))
    , m_transfers(transfers)
{ }

BaseMediaDataProvider::~BaseMediaDataProvider() = default;

// Gives a task nobody awaits to m_scope, which ends it before the engine's other members go. An
// exception ends in the log under the name in `what`.
void BaseMediaDataProvider::runLogged(QCoro::Task<> task, const QString &what)
{
    m_scope.start(std::move(task),
        [this, what](std::exception_ptr failure) { log.e(this, what, LogError::withStack(failure)); });
}

void BaseMediaDataProvider::changeStream(const QString &mediaId, MediaStreamChange change)
{
    runLogged(updateMediaStream(mediaId, change), QStringLiteral("updateMediaStream"));
}

// The map goes out once, before the single ids, so a listener to mediaStateChanged finds the new
// states already broadcast. With an empty list the map is still sent.
void BaseMediaDataProvider::publish(const QStringList &changed)
{
    Q_EMIT mediaStatesChanged(m_mediaStates);
    for (const QString &mediaId : changed)
        Q_EMIT mediaStateChanged(mediaId);
}

void BaseMediaDataProvider::putState(const QString &mediaId, MediaStreamValue value)
{
    m_mediaStates.put(mediaId, std::move(value));
    // The clock advances with each change and each read. A read issued at 5 and a change made at 6
    // compare as 6 > 5, which tells getStreamUpdatesFromDb() that its row is the older of the two.
    m_stamps[mediaId].changedAt = ++m_clock;
}

QCoro::Task<> BaseMediaDataProvider::updateMediaStream(QString mediaId, MediaStreamChange change)
{
    const MediaStreamValue *entry = m_mediaStates.find(mediaId);
    // An id missing from the map is ignored altogether: its row is not written and nothing is
    // broadcast.
    if (!entry)
        co_return;
    MediaStreamValue value = *entry;
    // Progress that has reached 1.0 stays there, so a late report of 0.9 cannot move a finished
    // bar back.
    if (change.progress && value.progress() != 1.0)
        value = value.copyWith({}, valueOf<double>(change.progress));
    if (change.status)
        value = value.copyWith({}, {}, valueOf<TransferStatus>(change.status));
    // An error reported after completion is dropped; the status already in the map decides.
    if (change.errorType && value.taskStatus() != TransferStatus::complete)
        value = value.copyWith(valueOf<MediaErrorType>(change.errorType));
    // The map changes and is stamped before the write is issued, so a database read already under
    // way cannot put the old status back.
    putState(mediaId, value);
    if (change.status) {
        const SessionGuard self = session();
        // A failure leaves the change in the map, unpublished, and goes to the caller.
        co_await m_database->updateMediaStatus(mediaId, *change.status);
        if (!self)
            co_return;
    }
    publish({ mediaId });
}

QCoro::Task<> BaseMediaDataProvider::getStreamUpdatesFromDb(QString dialogId)
{
    log.d(this, QStringLiteral("getStreamUpdatesFromDb"));
    const SessionGuard self = session();
    co_await cacheReady();
    if (!self)
        co_return;
    // The rows are as they were when the read was issued; a state that changed in memory since
    // (a transfer's status, whose write is queued behind this read) is newer than they are.
    const quint64 readAt = ++m_clock;
    const MediaEntries entries = co_await m_database->getMediaForDialog(dialogId);
    if (!self)
        co_return;
    QStringList changed;
    for (const auto &[mediaId, entry] : entries) {
        std::optional<TransferStatus> status;
        // A missing or empty status becomes a state without one, while an unknown name is an error
        // that ends the refresh.
        if (entry.media.downloadStatus && !entry.media.downloadStatus->isEmpty()) {
            status = enumFromName<TransferStatus>(entry.media.downloadStatus->toStdString());
            if (!status)
                throw std::runtime_error(
                    "getStreamUpdatesFromDb: unknown status " + entry.media.downloadStatus->toStdString());
        }
        const MediaStreamValue *previous = m_mediaStates.find(mediaId);
        StateStamp &stamp = m_stamps[mediaId];
        // Two reads of one dialogue can overlap. If read 7 has stored its entry before read 4
        // returns, 7 > 4 keeps the entry of read 7 rather than the older rows.
        const bool newerEntry = previous && stamp.entryReadAt > readAt;
        const MessengerMediaWithFiles &rows = newerEntry ? previous->media() : entry;
        // The state in memory is newer than the read: only the rows are refreshed, and status,
        // progress and error stay. For example, a transfer that completed at 6 is not set back to
        // running by a read issued at 5.
        if (previous && stamp.changedAt > readAt) {
            m_mediaStates.put(mediaId,
                MediaStreamValue(rows, previous->taskStatus(), previous->progress(), previous->errorType()));
        } else {
            // Progress is carried over from the previous state, as it is not taken from the rows.
            const std::optional<double> progress = previous ? previous->progress() : std::nullopt;
            // Why a transfer failed is known only here: it stays while the row says failed.
            const std::optional<MediaErrorType> error
                = previous && status == TransferStatus::failed ? previous->errorType() : std::nullopt;
            m_mediaStates.put(mediaId, MediaStreamValue(rows, status, progress, error));
        }
        // The stamp never goes backwards: an older read that returns late leaves the higher number
        // in place.
        stamp.entryReadAt = std::max(stamp.entryReadAt, readAt);
        changed << mediaId;
    }
    publish(changed);
}

QCoro::Task<> BaseMediaDataProvider::cacheReady()
{
    // The flag is set before the move starts, so later callers skip this block and await the same
    // future. The promise is started first, which gives them a future that is pending until
    // moveOldCache() finishes it.
    if (!m_cacheMoveStarted) {
        m_cacheMoveStarted = true;
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        m_cacheReady = done->future();
        runLogged(moveOldCache(done), QStringLiteral("moveOldCache"));
    }
    co_await m_cacheReady;
}

QCoro::Task<> BaseMediaDataProvider::moveOldCache(std::shared_ptr<QPromise<void>> done)
{
    // Whatever happens, the cache is as ready as it gets: the waiting operations go on.
    const auto finish = qScopeGuard([done] { done->finish(); });
    // A plain QPointer, not a SessionGuard: the move serves all sessions, so a dispose() in the
    // middle must not stop the rewriting of paths.
    QPointer<BaseMediaDataProvider> self(this);
    std::function<MediaFolders::MovedCache()> move = [] { return MediaFolders::moveOldCache(); };
    const MediaFolders::MovedCache moved = co_await offThread<MediaFolders::MovedCache>(std::move(move));
    if (!self || moved.dialogIds.isEmpty())
        co_return;
    log.i(this,
        QStringLiteral("moveOldCache: %1 dialogue folders moved from %2 to %3")
            .arg(moved.dialogIds.size())
            .arg(moved.from, moved.to));
    // The files have already moved, so the rows must follow. For dialogue 42, the folder
    // moved.from/42 becomes moved.to/42 in the recorded paths.
    for (const QString &dialogId : moved.dialogIds) {
        co_await m_database->moveFilePaths(moved.from + u'/' + dialogId, moved.to + u'/' + dialogId);
        if (!self)
            co_return;
    }
}

std::unique_ptr<MediaStatesSubscription> BaseMediaDataProvider::dialogMediaStream(QString dialogId)
{
    // The subscription is the receiver of the connection, so destroying it ends the delivery. The
    // caller must keep the returned pointer for as long as it wants states.
    auto subscription = std::make_unique<MediaStatesSubscription>();
    connect(this, &BaseMediaDataProvider::mediaStatesChanged, subscription.get(),
        &MediaStatesSubscription::statesChanged);
    // Subscribed first, so that the refresh reaches this listener as well.
    runLogged(getStreamUpdatesFromDb(dialogId), QStringLiteral("dialogMediaStream"));
    return subscription;
}

QStringList BaseMediaDataProvider::activeMediaIds() const
{
    QStringList ids;
    for (const auto &[mediaId, transfer] : m_activeTaskIds)
        ids << mediaId;
    return ids;
}

void BaseMediaDataProvider::forgetTransfer(const QString &mediaId, const QString &taskId)
{
    // Only the transfer that ended: a newer one of the same media may have started since.
    const auto it = m_activeTaskIds.find(mediaId);
    if (it != m_activeTaskIds.end() && it->second.taskId == taskId)
        m_activeTaskIds.erase(it);
}

QCoro::Task<bool> BaseMediaDataProvider::cancelTransfer(QString mediaId)
{
    const auto it = m_activeTaskIds.find(mediaId);
    if (it == m_activeTaskIds.end())
        co_return false;
    // Copied before the wait, during which the map entry may be erased or replaced. Comparing this
    // id afterwards, forgetTransfer() leaves a newer transfer alone.
    const QString taskId = it->second.taskId;
    QPointer<BaseMediaDataProvider> self(this);
    co_await m_transfers.cancelTaskWithId(taskId);
    if (self)
        forgetTransfer(mediaId, taskId);
    co_return true;
}

// Drops only what is in memory. Rows, files and transfers stay, and the session goes on, so a read
// still under way can fill the map again.
void BaseMediaDataProvider::clearMediaCache()
{
    log.d(this, QStringLiteral("clearMediaCache"));
    m_mediaStates.clear();
    m_stamps.clear();
}

void BaseMediaDataProvider::dispose()
{
    log.d(this, QStringLiteral("dispose"));
    // Every operation of the ending session stops at its next step; its transfers end here.
    ++m_session;
    // The map is emptied before the cancelling starts, so the next session never sees these
    // transfers as active and forgetTransfer() has nothing to erase for them.
    const std::map<QString, ActiveTransfer> transfers = std::exchange(m_activeTaskIds, {});
    m_mediaStates.clear();
    // m_clock is not reset with the stamps, so numbers given out later are still higher than those
    // of reads already issued.
    m_stamps.clear();
    for (const auto &[mediaId, transfer] : transfers) {
        // The service and the id are passed as parameters because a coroutine copies those into
        // its frame. Captures would belong to the temporary lambda, which is gone before the
        // cancel completes.
        runLogged(
            [](FileTransferService *service, QString taskId) -> QCoro::Task<> {
                co_await service->cancelTaskWithId(taskId);
            }(&m_transfers, transfer.taskId),
            QStringLiteral("dispose: cancel ") + mediaId);
    }
}

QCoro::Task<std::optional<MessengerMediaData>> BaseMediaDataProvider::getMediaEntityById(QString mediaId)
{
    log.d(this, QStringLiteral("getMediaEntityById: entityId: ") + mediaId);
    return m_database->getMedia(mediaId);
}

// Works through the media one at a time, in message order. The try block sits inside the inner
// loop, so a failure costs one media and the rest go on, whereas the end of the session stops the
// whole run without a log line.
QCoro::Task<> BaseMediaDataProvider::requestMediaFiles(
    QString dialogId, QString managerId, QList<MessengerDialogChatMessage> messages)
{
    log.d(this, QStringLiteral("requestMediaFiles: dialogId: ") + dialogId);
    const SessionGuard self = session();
    co_await cacheReady();
    if (!self)
        co_return;
    for (const MessengerDialogChatMessage &message : messages) {
        if (!message.media())
            continue;
        for (const MessengerDialogMedia &media : *message.media()) {
            try {
                const std::optional<MessengerMediaData> stored = co_await m_database->getMedia(media.id());
                if (!self)
                    co_return;
                qint64 entityId = 0;
                if (!stored) {
                    MessengerMediaCompanion row;
                    row.mediaId = media.id();
                    row.userId = managerId;
                    row.dialogId = dialogId;
                    row.messageId = message.id();
                    row.type = media.fileType();
                    row.downloadStatus = enumName(TransferStatus::enqueued);
                    row.createdAt = QDateTime::currentDateTime();
                    entityId = co_await m_database->insertMedia(row);
                    if (!self)
                        co_return;
                    // The new row must be in the map before anything reports on it, because
                    // updateMediaStream() ignores unknown ids.
                    co_await getStreamUpdatesFromDb(dialogId);
                    if (!self)
                        co_return;
                    // A file of this media kept in the dialogue folder (its rows lost with a
                    // damaged database) is recorded again instead of fetched again.
                    const bool found = co_await adoptStoredFile(dialogId, media, entityId);
                    if (!self)
                        co_return;
                    if (found) {
                        co_await getStreamUpdatesFromDb(dialogId);
                        if (!self)
                            co_return;
                        continue;
                    }
                    // A media the service failed, or of a message it did not deliver, has no
                    // file to fetch, also the first time it is seen.
                    if (media.status() == -1 || message.error())
                        continue;
                } else {
                    entityId = stored->id.value_or(0);
                    // `stored` is still the copy read above. If it said running, this call has
                    // already corrected the row, and the check for complete below does not apply
                    // to it.
                    co_await updateEntityIfNeeded(*stored, media.fileType(), media.id(), message.id());
                    if (!self)
                        co_return;
                    const std::optional<QString> path = co_await m_database->getMediaFilePath(entityId);
                    if (!self)
                        co_return;
                    const bool filePresent = path && QFileInfo(*path).isFile();
                    // The row says complete but the file is gone from disk. The record of the file
                    // is removed first, then the status goes back to enqueued.
                    if (!filePresent && stored->downloadStatus == enumName(TransferStatus::complete)) {
                        co_await m_database->removeMediaFile(entityId);
                        if (!self)
                            co_return;
                        co_await updateMediaStream(
                            media.id(), MediaStreamChange::ofStatus(TransferStatus::enqueued));
                        if (!self)
                            co_return;
                    }
                    // Started without waiting, so a long upload does not hold up the media that
                    // follow.
                    if (media.status() == 0
                        && message.direction() == MessengerDialogChatMessageDirection::fromManager)
                        runLogged(retryUpload(entityId, media.id()), QStringLiteral("_retryUpload"));
                    if (filePresent || media.status() == -1 || message.error())
                        continue;
                }
                // Other kinds of file, and images without a name, are only recorded here. The
                // download is awaited, so this loop fetches one image at a time.
                if (media.fileType() == u"image" && !media.fileName().isEmpty()) {
                    co_await downloadFile(dialogId, media, message.id(), entityId);
                    if (!self)
                        co_return;
                }
            } catch (...) {
                if (!self)
                    co_return;
                log.e(
                    this, QStringLiteral("requestMediaFiles"), LogError::withStack(std::current_exception()));
            }
        }
    }
    // Shows the listeners what was written straight to the rows, such as the statuses corrected by
    // updateEntityIfNeeded(), which do not pass through the map.
    co_await getStreamUpdatesFromDb(dialogId);
}

QCoro::Task<> BaseMediaDataProvider::updateEntityIfNeeded(
    MessengerMediaData stored, QString type, QString mediaId, QString messageId)
{
    const SessionGuard self = session();
    if (stored.type != type) {
        co_await m_database->updateMediaFileType(mediaId, type);
        if (!self)
            co_return;
    }
    // A transfer recorded as under way that is not in flight was cut off (the program ended
    // during it): complete only when its file is there, otherwise back to the start.
    if (isUnfinishedTransfer(stored.downloadStatus) && !m_activeTaskIds.count(mediaId)) {
        const std::optional<QString> path = co_await m_database->getMediaFilePath(stored.id.value_or(0));
        if (!self)
            co_return;
        const bool present = path && QFileInfo(*path).isFile();
        co_await m_database->updateMediaStatus(
            mediaId, present ? TransferStatus::complete : TransferStatus::enqueued);
        if (!self)
            co_return;
    }
    // Only fills a gap: a message id already stored is not replaced.
    if (!stored.messageId)
        co_await m_database->updateMediaMessageId(mediaId, messageId);
}

QCoro::Task<bool> BaseMediaDataProvider::adoptStoredFile(
    QString dialogId, MessengerDialogMedia media, qint64 entityId)
{
    const std::optional<QString> name = MediaFileNames::safeFileName(media.fileName());
    // The name and the dialogue id lead to a place on disk, so a name that safeFileName() refuses
    // or an id that is not plain ends the search. Without a positive size a file could not be told
    // from another of the same name.
    if (!name || media.size() <= 0 || !MediaFileNames::isPlainId(dialogId))
        co_return false;
    const SessionGuard self = session();
    // Captures copies only and not the engine, because it runs on another thread and the engine
    // may be gone by then.
    std::function<QStringList()> look = [dialogId, name = *name, size = media.size()] {
        return MediaFolders::filesNamed(dialogId, name, size);
    };
    const QStringList candidates = co_await offThread<QStringList>(std::move(look));
    for (const QString &path : candidates) {
        if (!self)
            co_return false;
        // Two media of one name and size: each keeps its own file.
        if (co_await m_database->isFileRecorded(path))
            continue;
        if (!self)
            co_return false;
        MediaFileCompanion file;
        file.messengerMediaId = entityId;
        file.name = media.fileName();
        file.filePath = path;
        // No transfer brought this file, so the record gets a fresh id of its own.
        file.taskId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        file.createdAt = QDateTime::currentDateTime();
        co_await m_database->insertMediaFile(file);
        if (!self)
            co_return false;
        // Written after the file's record, so that the row says complete only once a file is
        // recorded for it. The live state is not touched; requestMediaFiles() refreshes it when
        // this returns true.
        co_await m_database->updateMediaStatus(media.id(), TransferStatus::complete);
        if (self)
            log.d(this,
                QStringLiteral("adoptStoredFile: mediaId: ") + media.id() + QStringLiteral(" found at: ")
                    + path);
        co_return true;
    }
    co_return false;
}

QCoro::Task<QStringList> BaseMediaDataProvider::getUsersAllDialogIds(QString managerId)
{
    return m_database->getUsersAllDialogIds(managerId);
}

// Maps a failure to the kind shown for it: first by the exception's own kind, then by exact texts
// in its JSON. A failure that matches nothing is unknown.
MediaErrorType BaseMediaDataProvider::parseErrorType(const std::optional<TransferException> &failure)
{
    if (!failure)
        return MediaErrorType::unknown;
    // Our own refusals first: a download beyond its bound, a disk that holds no more.
    if (failure->kind() == TransferException::Kind::tooLarge)
        return MediaErrorType::tooBigFile;
    if (failure->kind() == TransferException::Kind::noSpace)
        return MediaErrorType::noSpace;
    if (failure->kind() == TransferException::Kind::timedOut)
        return MediaErrorType::timedOut;
    if (failure->kind() == TransferException::Kind::deliveryUnknown)
        return MediaErrorType::deliveryUnknown;
    try {
        const Json json = failure->toJson();
        if (json.value("description", std::string()) == "Bad state: Canceled")
            return MediaErrorType::canceled;
        // The object check comes before the lookup inside it. {"error": {"description": "Uploaded
        // file is too big"}} gives tooBigFile, while {"error": "text"} falls through to unknown.
        if (json.contains("error") && json["error"].is_object() && json["error"].contains("description")) {
            const Json &description = json["error"]["description"];
            if (description == "Uploaded file is too big")
                return MediaErrorType::tooBigFile;
            if (description == "Unsupported media extension error")
                return MediaErrorType::unsupportedFileExtension;
            if (description == "Media already loaded or timed out")
                return MediaErrorType::expiredUrl;
        }
    } catch (const std::exception &e) {
        // JSON of an unexpected shape must not turn the report of one failure into a second one:
        // it is logged and the kind stays unknown.
        log.e("BaseMediaDataProvider", QStringLiteral("_parseErrorType"), LogError::withStack(e));
    }
    return MediaErrorType::unknown;
}

} // namespace qv
