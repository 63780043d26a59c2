#include "data_providers/media_data_providers/base_media_data_provider.h"

#include "app/app_logs.h"
#include "data_providers/media_data_providers/transfer/file_transfer_service.h"
#include "databases/media_database.h"
#include "services/helpers/detached_task.h"

#include <QFileInfo>
#include <QPointer>

namespace qv {

namespace {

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

void BaseMediaDataProvider::runLogged(QCoro::Task<> task, const QString &what)
{
    QPointer<BaseMediaDataProvider> self(this);
    runDetached(std::move(task), [self, what](std::exception_ptr failure) {
        log.e(
            self ? LogWho(self.data()) : LogWho("BaseMediaDataProvider"), what, LogError::withStack(failure));
    });
}

void BaseMediaDataProvider::changeStream(const QString &mediaId, MediaStreamChange change)
{
    runLogged(updateMediaStream(mediaId, change), QStringLiteral("updateMediaStream"));
}

void BaseMediaDataProvider::publish(const QStringList &changed)
{
    Q_EMIT mediaStatesChanged(m_mediaStates);
    for (const QString &mediaId : changed)
        Q_EMIT mediaStateChanged(mediaId);
}

QCoro::Task<> BaseMediaDataProvider::updateMediaStream(QString mediaId, MediaStreamChange change)
{
    const MediaStreamValue *entry = m_mediaStates.find(mediaId);
    if (!entry)
        co_return;
    MediaStreamValue value = *entry;
    if (change.progress && value.progress() != 1.0)
        value = value.copyWith({}, valueOf<double>(change.progress));
    if (change.status)
        value = value.copyWith({}, {}, valueOf<TransferStatus>(change.status));
    if (change.errorType && value.taskStatus() != TransferStatus::complete)
        value = value.copyWith(valueOf<MediaErrorType>(change.errorType));
    m_mediaStates.put(mediaId, value);
    if (change.status) {
        QPointer<BaseMediaDataProvider> self(this);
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
    QPointer<BaseMediaDataProvider> self(this);
    const MediaEntries entries = co_await m_database->getMediaForDialog(dialogId);
    if (!self)
        co_return;
    QStringList changed;
    for (const auto &[mediaId, entry] : entries) {
        std::optional<TransferStatus> status;
        if (entry.media.downloadStatus && !entry.media.downloadStatus->isEmpty()) {
            status = enumFromName<TransferStatus>(entry.media.downloadStatus->toStdString());
            if (!status)
                throw std::runtime_error(
                    "getStreamUpdatesFromDb: unknown status " + entry.media.downloadStatus->toStdString());
        }
        const MediaStreamValue *previous = m_mediaStates.find(mediaId);
        const std::optional<double> progress = previous ? previous->progress() : std::nullopt;
        m_mediaStates.put(mediaId, MediaStreamValue(entry, status, progress));
        changed << mediaId;
    }
    publish(changed);
}

std::unique_ptr<MediaStatesSubscription> BaseMediaDataProvider::dialogMediaStream(QString dialogId)
{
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
    const QString taskId = it->second.taskId;
    QPointer<BaseMediaDataProvider> self(this);
    co_await m_transfers.cancelTaskWithId(taskId);
    if (self)
        forgetTransfer(mediaId, taskId);
    co_return true;
}

void BaseMediaDataProvider::clearMediaCache()
{
    log.d(this, QStringLiteral("clearMediaCache"));
    m_mediaStates.clear();
}

void BaseMediaDataProvider::dispose()
{
    log.d(this, QStringLiteral("dispose"));
    m_mediaStates.clear();
    m_activeTaskIds.clear();
}

QCoro::Task<std::optional<MessengerMediaData>> BaseMediaDataProvider::getMediaEntityById(QString mediaId)
{
    log.d(this, QStringLiteral("getMediaEntityById: entityId: ") + mediaId);
    return m_database->getMedia(mediaId);
}

QCoro::Task<> BaseMediaDataProvider::requestMediaFiles(
    QString dialogId, QString managerId, QList<MessengerDialogChatMessage> messages)
{
    log.d(this, QStringLiteral("requestMediaFiles: dialogId: ") + dialogId);
    QPointer<BaseMediaDataProvider> self(this);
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
                    co_await getStreamUpdatesFromDb(dialogId);
                    if (!self)
                        co_return;
                    // A media the service failed, or of a message it did not deliver, has no
                    // file to fetch, also the first time it is seen.
                    if (media.status() == -1 || message.error())
                        continue;
                } else {
                    entityId = stored->id.value_or(0);
                    co_await updateEntityIfNeeded(*stored, media.fileType(), media.id(), message.id());
                    if (!self)
                        co_return;
                    const std::optional<QString> path = co_await m_database->getMediaFilePath(entityId);
                    if (!self)
                        co_return;
                    const bool filePresent = path && QFileInfo(*path).isFile();
                    if (!filePresent && stored->downloadStatus == enumName(TransferStatus::complete)) {
                        co_await m_database->removeMediaFile(entityId);
                        if (!self)
                            co_return;
                        co_await updateMediaStream(
                            media.id(), MediaStreamChange::ofStatus(TransferStatus::enqueued));
                        if (!self)
                            co_return;
                    }
                    if (media.status() == 0
                        && message.direction() == MessengerDialogChatMessageDirection::fromManager)
                        runLogged(retryUpload(entityId, media.id()), QStringLiteral("_retryUpload"));
                    if (filePresent || media.status() == -1 || message.error())
                        continue;
                }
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
    co_await getStreamUpdatesFromDb(dialogId);
}

QCoro::Task<> BaseMediaDataProvider::updateEntityIfNeeded(
    MessengerMediaData stored, QString type, QString mediaId, QString messageId)
{
    QPointer<BaseMediaDataProvider> self(this);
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
    if (!stored.messageId)
        co_await m_database->updateMediaMessageId(mediaId, messageId);
}

QCoro::Task<QStringList> BaseMediaDataProvider::getUsersAllDialogIds(QString managerId)
{
    return m_database->getUsersAllDialogIds(managerId);
}

MediaErrorType BaseMediaDataProvider::parseErrorType(const std::optional<TransferException> &failure)
{
    if (!failure)
        return MediaErrorType::unknown;
    try {
        const Json json = failure->toJson();
        if (json.value("description", std::string()) == "Bad state: Canceled")
            return MediaErrorType::canceled;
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
        log.e("BaseMediaDataProvider", QStringLiteral("_parseErrorType"), LogError::withStack(e));
    }
    return MediaErrorType::unknown;
}

} // namespace qv
