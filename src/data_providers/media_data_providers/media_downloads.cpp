// The media engine's downloads, dialogue removal and cache.
#include "data_providers/media_data_providers/base_media_data_provider.h"

#include "api/api_endpoints.h"
#include "api/api_response.h"
#include "app/app_logs.h"
#include "data_providers/media_data_providers/media_file_names.h"
#include "data_providers/media_data_providers/media_folders.h"
#include "data_providers/media_data_providers/transfer/file_transfer_service.h"
#include "databases/media_database.h"
#include "env/env.h"
#include "models/messenger/messenger_integrations.h"
#include "services/helpers/crypto_helper.h"
#include "services/helpers/off_thread.h"

#include <QPointer>
#include <QUrl>

namespace qv {

// Gives the byte limit set on a download's task. An announced size gets the larger of 64 KiB and a
// fiftieth on top: 1,000,000 bytes give 1,065,536, and 10,000,000 give 10,200,000. A size of 0 or
// less counts as not announced, and the limit then comes from the channels' own rules.
qint64 BaseMediaDataProvider::downloadBound(const MessengerDialogMedia &media)
{
    if (media.size() > 0) {
        // A little over what the message announced: a service that rounds its sizes must
        // not lose the download.
        constexpr qint64 kLeastMargin = 64LL * 1024;
        return media.size() + std::max(kLeastMargin, media.size() / 50);
    }
    // No size announced: the largest attachment any channel takes of this kind (audio is
    // counted as a file, as the channels count it).
    MediaType kind = mediaTypeFromKindText(media.fileType());
    if (kind == MediaType::audio)
        kind = MediaType::file;
    qint64 bound = 0;
    for (const MessengerIntegrations integration :
        { MessengerIntegrations::telegram, MessengerIntegrations::viber, MessengerIntegrations::messenger,
            MessengerIntegrations::chat, MessengerIntegrations::sms, MessengerIntegrations::unknown }) {
        for (const MediaType each : { MediaType::image, MediaType::video, MediaType::file }) {
            // The text kind takes the largest limit found over all three attachment kinds; an
            // image, for example, takes the largest image limit alone.
            if (kind == each || kind == MediaType::text)
                bound = std::max(bound, MessengerIntegrationsRules::getSizeLimit(integration, each));
        }
    }
    return bound;
}

// The timestamp is taken at the call, so the headers are built anew for each download.
QList<QPair<QByteArray, QByteArray>> BaseMediaDataProvider::getHeaders(
    const QString &mediaId, const QString &messageId) const
{
    log.d(this,
        QStringLiteral("getHeaders: mediaId: ") + mediaId + QStringLiteral(", messageId: ") + messageId);
    return { { QByteArrayLiteral("qv-media-hash"), getMediaFileHash(mediaId, messageId).toUtf8() },
        { QByteArrayLiteral("qv-timestamp"), getTimestamp().toUtf8() } };
}

// Downloads one attachment and follows it to its end. A complete transfer becomes a file row, a
// failed one an error on the media's stream; another end, such as a cancel, writes neither. While
// the session lives, the entry in m_activeTaskIds is dropped on each of these ends. The parameters
// are taken by value because the coroutine's frame must own them across its waits.
QCoro::Task<> BaseMediaDataProvider::downloadFile(QString dialogId, MessengerDialogMedia media,
    QString messageId, qint64 entityId, std::optional<QString> downloadPath)
{
    const QString &mediaId = media.id();
    log.d(this,
        QStringLiteral("downloadFile: mediaId: ") + mediaId + QStringLiteral(", messageId: ") + messageId);
    if (m_activeTaskIds.count(mediaId)) {
        log.w(this, QStringLiteral("downloadFile: already downloading: ") + mediaId);
        co_return;
    }
    const SessionGuard self = session();
    // Declared outside the try because the catch needs it; still empty when the file name or
    // dialogue id was refused before a task existed.
    QString taskId;
    try {
        // Neither the service's file name nor its dialogue id may lead out of the folder.
        const std::optional<QString> name = MediaFileNames::safeFileName(media.fileName());
        if (!name)
            throw MediaFileSystemError(QStringLiteral("The file name cannot be stored"), media.fileName());
        // dialogFolder throws for an id that cannot name a folder, which ends in the catch below
        // before anything is queued.
        const QString folder = downloadPath ? *downloadPath : MediaFolders::dialogFolder(dialogId);
        // The encoding escapes "/" as well, so the id stays one segment of the path: "a/b" is sent
        // as "a%2Fb".
        const QUrl url(ApiEndpoints::resolve(Env::veskStorage()) + QStringLiteral("/file/")
            + QString::fromLatin1(QUrl::toPercentEncoding(mediaId)));
        TransferTask task
            = TransferTask::download(url, getHeaders(mediaId, messageId), folder, *name, 3, true);
        task.maxBytes = downloadBound(media);
        taskId = task.taskId;
        // Entered before the first co_await, so that a second request for the same media is turned
        // away at the top and a cancel can find the task from the start.
        m_activeTaskIds[mediaId] = ActiveTransfer { taskId, folder };

        // Named functions, not temporaries in the co_await expressions: GCC 12 destroys such a
        // temporary's captures twice.
        std::function<void()> makeFolder = [folder, dialogId, manual = downloadPath.has_value()] {
            // The manual folder is the user's own and is only made when missing; a dialogue folder
            // must also be private and carry the store's mark.
            if (manual)
                MediaFolders::ensureFolder(folder);
            else
                MediaFolders::ensureDialogFolder(dialogId);
        };
        // The folder has to be there before the transfer is queued. The function holds copies and
        // nothing of this object, so it may finish after the engine is gone.
        co_await offThread<void>(std::move(makeFolder));
        if (!self)
            co_return;
        // A report of an ended session's transfer never reaches the next session's states.
        FileTransferService::StatusCallback onStatus = [self, mediaId](TransferStatus status) {
            if (self)
                self->changeStream(mediaId, MediaStreamChange::ofStatus(status));
        };
        FileTransferService::ProgressCallback onProgress = [self, mediaId](double progress) {
            if (self)
                self->changeStream(mediaId, MediaStreamChange::ofProgress(progress));
        };
        const TransferUpdate update = co_await m_transfers.enqueueAndWait(
            std::move(task), std::move(onStatus), std::move(onProgress));
        if (!self)
            co_return;
        if (update.status == TransferStatus::complete) {
            MediaFileCompanion file;
            file.messengerMediaId = entityId;
            // The row keeps the name the message gave, while filePath is where the file really
            // lies. The two can differ: "a:b.txt" is requested as "a_b.txt".
            file.name = media.fileName();
            file.filePath = update.filePath;
            file.taskId = taskId;
            file.createdAt = QDateTime::currentDateTime();
            co_await m_database->insertMediaFile(file);
            if (!self)
                co_return;
        } else if (update.status == TransferStatus::failed) {
            // The status callback carries no reason, so the kind of error is put on the stream
            // here.
            co_await updateMediaStream(mediaId, MediaStreamChange::ofError(parseErrorType(update.exception)));
            if (!self)
                co_return;
        }
        forgetTransfer(mediaId, taskId);
    } catch (...) {
        // Once the guard is false the members must not be touched, so the failure goes on to the
        // caller as it came, with no log and no change to the map.
        if (!self)
            throw;
        log.e(this, QStringLiteral("downloadFile: Error downloading media file"),
            LogError::withStack(std::current_exception()));
        forgetTransfer(mediaId, taskId);
        ApiResponse::rethrowAsApiException(std::current_exception());
    }
}

// Removes a dialogue's media in order: its transfers, its rows, its folder. The rows are read
// first because they name the transfers to cancel. The last step reaches only the dialogue's
// folder in the media cache.
QCoro::Task<> BaseMediaDataProvider::deleteDialogMedia(QString dialogId)
{
    log.d(this, QStringLiteral("deleteDialogMedia: dialogId: ") + dialogId);
    // Turns null when the engine is destroyed; the end of a session alone does not stop the
    // removal.
    QPointer<BaseMediaDataProvider> self(this);
    co_await cacheReady();
    if (!self)
        co_return;
    // The dialogue's transfers end first: none of them may write a row or a file afterwards.
    const MediaEntries entries = co_await m_database->getMediaForDialog(dialogId);
    for (const auto &[mediaId, entry] : entries) {
        if (!self)
            co_return;
        co_await cancelTransfer(mediaId);
    }
    if (!self)
        co_return;
    co_await m_database->deleteDialogMedia(dialogId);
    if (!self)
        co_return;
    // Tested here because dialogFolder would throw for such an id, although the rows are already
    // gone and the removal has done its work.
    if (!MediaFileNames::isPlainId(dialogId)) {
        // No folder was ever made for it.
        log.w(this, QStringLiteral("deleteDialogMedia: not a folder name: ") + dialogId);
        co_return;
    }
    const QString folder = MediaFolders::dialogFolder(dialogId);
    // False means that the folder is missing, is a link or lacks the store's mark; a folder that
    // cannot be removed throws instead, and that leaves this coroutine.
    std::function<bool()> deleteFolder = [dialogId] { return MediaFolders::deleteDialogFolder(dialogId); };
    const bool deleted = co_await offThread<bool>(std::move(deleteFolder));
    if (!self)
        co_return;
    log.d(this,
        (deleted ? QStringLiteral("deleteDialogMedia: deleted files from: ")
                 : QStringLiteral("deleteDialogMedia: no files found at: "))
            + folder);
}

// Empties the whole store: running transfers, the database, then the marked folders on disk. A
// standard exception from any of these steps reaches the caller as one MediaFileSystemError with a
// fixed text.
QCoro::Task<> BaseMediaDataProvider::deleteCachedMedia()
{
    log.d(this, QStringLiteral("deleteCachedMedia"));
    QPointer<BaseMediaDataProvider> self(this);
    const QString folder = MediaFolders::mediaFolder();
    try {
        co_await cacheReady();
        if (!self)
            co_return;
        // Transfers end before their rows and files go, so that none leaves a row or a file
        // behind.
        for (const QString &mediaId : activeMediaIds()) {
            co_await cancelTransfer(mediaId);
            if (!self)
                co_return;
        }
        co_await m_database->clearDatabase();
        if (!self)
            co_return;
        std::function<bool()> deleteCache = [] { return MediaFolders::deleteCache(); };
        const bool deleted = co_await offThread<bool>(std::move(deleteCache));
        if (!self)
            co_return;
        log.d(this,
            (deleted ? QStringLiteral("deleteCachedMedia: deleted files from: ")
                     : QStringLiteral("deleteCachedMedia: no files found at: "))
                + folder);
    } catch (const std::exception &failure) {
        if (self)
            log.e(this, QStringLiteral("deleteCachedMedia"), LogError::withStack(failure));
        // A file failure hands on its own system reason, which may be empty; any other exception
        // gives its text instead. A database error "locked" thus ends the message with "
        // (locked)".
        const auto *fileFailure = dynamic_cast<const MediaFileSystemError *>(&failure);
        throw MediaFileSystemError(QStringLiteral("Failed to delete cached media"), folder,
            fileFailure ? fileFailure->osError() : QString::fromUtf8(failure.what()));
    }
}

// Measures the files on disk, not the rows. Only the store's marked folders count, so manual
// downloads saved elsewhere are not included, and a missing media folder gives 0 rather than an
// error.
QCoro::Task<qint64> BaseMediaDataProvider::getMediaCacheSize()
{
    log.d(this, QStringLiteral("getMediaCacheSize"));
    QPointer<BaseMediaDataProvider> self(this);
    try {
        co_await cacheReady();
        std::function<std::optional<qint64>()> measure = [] { return MediaFolders::cacheSize(); };
        const std::optional<qint64> size = co_await offThread<std::optional<qint64>>(std::move(measure));
        if (!size) {
            if (self)
                log.w(this, QStringLiteral("getMediaCacheSize: media directory does not exist"));
            co_return 0;
        }
        // From here the engine is needed for the log alone, so the size is returned even when the
        // engine is gone.
        if (self)
            log.d(this, QStringLiteral("getMediaCacheSize: size: %1 bytes").arg(*size));
        co_return *size;
    } catch (const std::exception &failure) {
        if (self)
            log.e(this, QStringLiteral("getMediaCacheSize"), LogError::withStack(failure));
        const auto *fileFailure = dynamic_cast<const MediaFileSystemError *>(&failure);
        throw MediaFileSystemError(QStringLiteral("Failed to calculate media cache size"),
            MediaFolders::mediaFolder(),
            fileFailure ? fileFailure->osError() : QString::fromUtf8(failure.what()));
    }
}

} // namespace qv
