// The media engine's picked files and uploads.
#include "data_providers/media_data_providers/base_media_data_provider.h"

#include "api/api_endpoints.h"
#include "api/api_response.h"
#include "app/app_logs.h"
#include "data_providers/media_data_providers/media_file_names.h"
#include "data_providers/media_data_providers/media_folders.h"
#include "data_providers/media_data_providers/transfer/file_transfer_service.h"
#include "databases/media_database.h"
#include "env/env.h"
#include "services/helpers/off_thread.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <stdexcept>

namespace qv {

namespace {

// Also compared with a caught error's message in copyFileToAppMemory(), so changing how the text
// is used there affects which reason the caller sees.
const QString kCopyFailed = QStringLiteral("Failed to copy file to temporary directory");

// Gives the given name when safeFileName() accepts it, otherwise the last component of the path.
// First uploads and retries both go through it, so they choose the name sent by the same rule.
QString storedName(const QString &name, const QString &fallbackPath)
{
    if (auto safe = MediaFileNames::safeFileName(name))
        return *safe;
    return MediaFileNames::lastComponent(fallbackPath);
}

} // namespace

// Checks the source on the calling thread, then makes the dialogue folder and the copy off it. An
// empty path reaches the awaiting caller as std::invalid_argument; a MediaFileSystemError from any
// later step is rebuilt so that it names the source path.
QCoro::Task<QString> BaseMediaDataProvider::copyFileToAppMemory(QString filePath, QString dialogId)
{
    log.d(this, QStringLiteral("copyFileToAppMemory"));
    if (filePath.isEmpty()) {
        log.w(this, QStringLiteral("copyFileToAppMemory: invalid file path"));
        throw std::invalid_argument("File path cannot be empty");
    }
    QPointer<BaseMediaDataProvider> self(this);
    try {
        co_await cacheReady();
        // isFile() is false for a folder as well as for a missing path, so both are refused here.
        if (!QFileInfo(filePath).isFile()) {
            log.d(this, QStringLiteral("copyFileToAppMemory: source file does not exist"));
            throw MediaFileSystemError(kCopyFailed, filePath);
        }
        const std::optional<QString> name
            = MediaFileNames::safeFileName(MediaFileNames::lastComponent(filePath));
        if (!name)
            throw MediaFileSystemError(
                kCopyFailed, filePath, QStringLiteral("the file name cannot be stored"));
        // A name of its own for every copy: two files of one name sent one after the other
        // must each upload its own content.
        // A named function, not a temporary in the co_await expression: GCC 12 destroys such a
        // temporary's captures twice.
        std::function<QString()> copy = [filePath, dialogId, targetName = *name] {
            return MediaFolders::copyInto(MediaFolders::ensureDialogFolder(dialogId), filePath, targetName);
        };
        const QString target = co_await offThread<QString>(std::move(copy));
        // The provider may be deleted while the copy runs. The pointer decides only whether to
        // log; the path is returned either way.
        if (self)
            log.d(this, QStringLiteral("copyFileToAppMemory: file successfully copied to: ") + target);
        co_return target;
    } catch (const MediaFileSystemError &failure) {
        if (self)
            log.e(this, QStringLiteral("copyFileToAppMemory"), LogError::withStack(failure));
        // The reason is the system's text when there is one, otherwise the caught message. A
        // message equal to kCopyFailed gives an empty reason, so the same sentence is not reported
        // twice.
        throw MediaFileSystemError(kCopyFailed, filePath,
            failure.osError().isEmpty() ? (failure.message() == kCopyFailed ? QString() : failure.message())
                                        : failure.osError());
    }
}

// The counterpart of copyFileToAppMemory() for content held in memory. Errors are logged and
// rethrown unchanged here, so the caller sees the original exception.
QCoro::Task<QString> BaseMediaDataProvider::copyVirtualFileToAppMemory(
    std::optional<QByteArray> bytes, QString dialogId, QString fileName)
{
    QPointer<BaseMediaDataProvider> self(this);
    try {
        co_await cacheReady();
        const std::optional<QString> name = MediaFileNames::safeFileName(fileName);
        if (!name)
            throw MediaFileSystemError(
                kCopyFailed, fileName, QStringLiteral("the file name cannot be stored"));
        // The lambda owns its bytes, id and name, because it runs on another thread. Absent bytes
        // are passed on as empty content, not treated as an error.
        std::function<QString()> write = [content = bytes.value_or(QByteArray()), dialogId,
                                             targetName = *name] {
            return MediaFolders::writeInto(MediaFolders::ensureDialogFolder(dialogId), content, targetName);
        };
        const QString target = co_await offThread<QString>(std::move(write));
        if (self)
            log.d(this, QStringLiteral("copyVirtualFileToAppMemory: file successfully copied to: ") + target);
        co_return target;
    } catch (const std::exception &failure) {
        if (self)
            log.e(this, QStringLiteral("copyVirtualFileToAppMemory"), LogError::withStack(failure));
        throw;
    }
}

// Works in two passes: the first records every file in the database and announces it as enqueued,
// the second starts the transfers. An exception in the first pass, say at the third of five files,
// therefore leaves before any of the five is sent. The transfers are not awaited, so completion
// means the uploads were handed over, not that they ended.
QCoro::Task<> BaseMediaDataProvider::uploadMediaFiles(
    QString dialogId, QList<PlatformMediaFile> files, QString managerId)
{
    log.d(this, QStringLiteral("uploadMediaFiles"));
    const SessionGuard self = session();
    try {
        QList<QPair<QString, TransferTask>> uploads;
        for (const PlatformMediaFile &file : files) {
            const QString mediaId = file.mediaId();
            if (mediaId.isEmpty())
                throw std::invalid_argument(
                    "The upload address has no path segment: " + file.uploadUrl().toStdString());
            const QString name = storedName(file.file().name(), file.path());
            // The copy itself is sent, under the picked file's name.
            TransferTask task = TransferTask::upload(QUrl(file.uploadUrl()), file.path(), name);

            MessengerMediaCompanion media;
            media.mediaId = mediaId;
            media.userId = managerId;
            media.dialogId = dialogId;
            media.type = enumName(file.file().mediaType());
            media.downloadStatus = enumName(TransferStatus::enqueued);
            media.createdAt = QDateTime::currentDateTime();
            // The file row below needs this row's id as its messengerMediaId, so the two inserts
            // cannot be swapped. The guard is tested after each database call, before members are
            // used again.
            const qint64 entityId = co_await m_database->insertMedia(media);
            if (!self)
                co_return;
            MediaFileCompanion stored;
            stored.messengerMediaId = entityId;
            stored.name = name;
            stored.filePath = file.path();
            // The row keeps the id of the very task that will be sent, so it must be copied before
            // the task is moved into the list.
            stored.taskId = task.taskId;
            stored.createdAt = QDateTime::currentDateTime();
            co_await m_database->insertMediaFile(stored);
            if (!self)
                co_return;
            // Read back after both inserts, so the state is built from the media row together with
            // its file.
            const std::optional<MessengerMediaWithFiles> entry
                = co_await m_database->getMediaEntity(entityId);
            if (!self)
                co_return;
            if (entry) {
                // The state goes into the map before it is published, so listeners told of this
                // media id find the new value.
                putState(mediaId, MediaStreamValue(*entry, TransferStatus::enqueued, 0.0));
                publish({ mediaId });
            }
            uploads.append({ mediaId, std::move(task) });
        }
        for (auto &[mediaId, task] : uploads)
            uploadMediaFile(mediaId, std::move(task));
    } catch (...) {
        if (self)
            log.e(this, QStringLiteral("uploadMediaFiles"), LogError::withStack(std::current_exception()));
        ApiResponse::rethrowAsApiException(std::current_exception());
    }
}

// Returns without waiting for the transfer: the coroutine is handed to runLogged(), and its
// outcome reaches listeners through the media state instead of a return value.
void BaseMediaDataProvider::uploadMediaFile(QString mediaId, TransferTask task)
{
    runLogged(runUpload(std::move(mediaId), std::move(task)), QStringLiteral("uploadMediaFile"));
}

// Follows one task from hand-over to its final update, turning the service's reports into changes
// of the media state.
QCoro::Task<> BaseMediaDataProvider::runUpload(QString mediaId, TransferTask task)
{
    log.d(this, QStringLiteral("uploadMediaFile: mediaId: ") + mediaId);
    const SessionGuard self = session();
    const QString taskId = task.taskId;
    // Registered before the first suspension, so a retryUpload() call arriving during the transfer
    // finds the id and does nothing.
    m_activeTaskIds[mediaId] = ActiveTransfer { taskId, QString() };
    // Both callbacks hold the session guard and their own copy of the media id; reports that
    // arrive after the guard has become false are dropped.
    FileTransferService::StatusCallback onStatus = [self, mediaId](TransferStatus status) {
        if (self)
            self->changeStream(mediaId, MediaStreamChange::ofStatus(status));
    };
    FileTransferService::ProgressCallback onProgress = [self, mediaId](double progress) {
        if (self)
            self->changeStream(mediaId, MediaStreamChange::ofProgress(progress));
    };
    const TransferUpdate update
        = co_await m_transfers.enqueueAndWait(std::move(task), std::move(onStatus), std::move(onProgress));
    if (!self)
        co_return;
    // A task that the service refuses gets no status callback, only a failed update, so this
    // branch is what brings that failure into the state. A failure whose exception parses as
    // canceled is shown as canceled, not as an error.
    if (update.status == TransferStatus::failed) {
        const MediaErrorType error = parseErrorType(update.exception);
        if (error == MediaErrorType::canceled) {
            log.w(this, QStringLiteral("uploadMediaFile: upload cancelled. MediaId: ") + mediaId);
            changeStream(mediaId, MediaStreamChange::ofStatus(TransferStatus::canceled));
        } else {
            log.w(this, QStringLiteral("uploadMediaFile: upload failed. MediaId: ") + mediaId);
            changeStream(mediaId, MediaStreamChange::ofError(error));
        }
    }
    // Reached after success, failure and cancellation alike; while the id stays in
    // m_activeTaskIds, retryUpload() returns at once.
    forgetTransfer(mediaId, taskId);
}

// Sends the recorded file again as a new task, under the same media id. Nothing happens when an
// upload of that id is active or when the entry, its file or its path is absent.
QCoro::Task<> BaseMediaDataProvider::retryUpload(qint64 entityId, QString mediaId)
{
    if (m_activeTaskIds.count(mediaId))
        co_return;
    const SessionGuard self = session();
    const std::optional<MessengerMediaWithFiles> entry = co_await m_database->getMediaEntity(entityId);
    // The active check is repeated because another retry may have started while the database was
    // read; without it, two calls could both pass the first check and send the file twice.
    if (!self || !entry || !entry->file || !entry->file->filePath || m_activeTaskIds.count(mediaId))
        co_return;
    // The id is percent-encoded so that it stays one path segment: "a/b" becomes "a%2Fb" instead
    // of adding a level to the path.
    const QUrl url(ApiEndpoints::resolve(Env::media()) + QStringLiteral("/upload/")
        + QString::fromLatin1(QUrl::toPercentEncoding(mediaId)));
    uploadMediaFile(mediaId,
        TransferTask::upload(
            url, *entry->file->filePath, storedName(entry->file->name, *entry->file->filePath)));
}

} // namespace qv
