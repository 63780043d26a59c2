/*
 * Builds the desktop's media engine and runs the downloads a user starts or cancels by hand. A
 * manual download finds the media's row in the database, passes its message id and row id to the
 * shared downloadFile, then asks for the dialogue's stream updates. A cancel finds the running
 * transfer in m_activeTaskIds, stops it, reports the canceled status and forgets the entry. Both
 * hold a session guard across their waits and give up where it tests false.
 */
#include "data_providers/media_data_providers/desktop_media_data_provider.h"

#include "app/app_logs.h"
#include "data_providers/media_data_providers/media_data_provider.h"
#include "data_providers/media_data_providers/media_folders.h"
#include "data_providers/media_data_providers/transfer/file_transfer_service.h"
#include "data_providers/media_data_providers/transfer/transfer_journal.h"
#include "databases/media_database.h"

#include <QPointer>

namespace qv {

std::unique_ptr<BaseMediaDataProvider> MediaDataProvider::create()
{
    return std::make_unique<DesktopMediaDataProvider>(
        MediaDatabase::instance(), FileTransferService::instance());
}

QCoro::Task<> DesktopMediaDataProvider::downloadOnRequest(QString dialogId, MessengerDialogMedia media)
{
    log.d(this, QStringLiteral("downloadOnRequest: mediaId: ") + media.id());
    const SessionGuard self = session();
    try {
        co_await cacheReady();
        const std::optional<QString> folder = MediaFolders::manualDownloadFolder();
        const std::optional<MessengerMediaData> row = co_await m_database->getMedia(media.id());
        // Without a message id there is nothing to download with: the request's hash header is
        // made from the media id and the message id.
        if (!self || !row || !row->messageId)
            co_return;
        // An empty folder makes downloadFile fall back to the dialogue folder.
        co_await downloadFile(dialogId, media, *row->messageId, row->id.value_or(0), folder);
        if (!self)
            co_return;
        co_await getStreamUpdatesFromDb(dialogId);
    } catch (...) {
        if (self)
            log.e(this, QStringLiteral("downloadOnRequest"), LogError::withStack(std::current_exception()));
    }
}

QCoro::Task<> DesktopMediaDataProvider::cancelDownload(MessengerDialogMedia media, QString dialogId)
{
    log.d(this, QStringLiteral("cancelDownload: mediaId: ") + media.id());
    const auto it = m_activeTaskIds.find(media.id());
    if (it == m_activeTaskIds.end())
        co_return;
    // A copy, because downloadFile may forget the entry while the cancel is awaited.
    const ActiveTransfer transfer = it->second;
    const SessionGuard self = session();
    // The transfer service deletes the download's own partial file; a finished file of the
    // same name in the folder is another download's and stays.
    co_await m_transfers.cancelTaskWithId(transfer.taskId);
    if (!self)
        co_return;
    co_await updateMediaStream(media.id(), MediaStreamChange::ofStatus(TransferStatus::canceled));
    if (!self)
        co_return;
    forgetTransfer(media.id(), transfer.taskId);
    if (!transfer.directory.isEmpty())
        log.d(this,
            QStringLiteral("cancelDownload: deleted file: ")
                + TransferJournal::partFilePath(transfer.directory, transfer.taskId));
    co_await getStreamUpdatesFromDb(dialogId);
}

} // namespace qv
