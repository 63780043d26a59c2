#pragma once

#include "data_providers/media_data_providers/media_states.h"
#include "data_providers/media_data_providers/transfer/transfer_task.h"
#include "models/messenger/media_values.h"
#include "models/messenger/messenger_dialog_chat_message.h"
#include "models/messenger/messenger_dialog_media.h"
#include "models/messenger/picked_file.h"
#include "services/helpers/task_scope.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace qv {

class FileTransferService;
class MediaDatabase;

/// One change of a live state (callers give one of the three).
struct MediaStreamChange
{
    std::optional<TransferStatus> status;
    std::optional<double> progress;
    std::optional<MediaErrorType> errorType;

    static MediaStreamChange ofStatus(TransferStatus status)
    {
        return { status, std::nullopt, std::nullopt };
    }
    static MediaStreamChange ofProgress(double progress) { return { std::nullopt, progress, std::nullopt }; }
    static MediaStreamChange ofError(MediaErrorType error) { return { std::nullopt, std::nullopt, error }; }
};

/**
 * @brief The media engine: every attachment of the signed-in manager from the moment it is
 * picked or received until its file is on disk.
 *
 * It copies picked files into the dialogue's media folder and uploads them, records received
 * attachments in the media database each time messages are loaded and downloads images by
 * itself (others on request), keeps the live state of every attachment it has seen in one
 * map (media id -> MediaStreamValue) and broadcasts the whole map after each change
 * (mediaStatesChanged, plus mediaStateChanged with the media id that changed), and measures
 * and clears the media cache. Transfers run in the background transfer service; the engine,
 * its callbacks and its map live on the user-interface thread. Reached only through
 * MediaRepository; the platform's variant adds the manual download (DesktopMediaDataProvider).
 *
 * A signed-in session ends with dispose(): its transfers are cancelled, its live states
 * dropped, and whatever of it is still under way (a reconciliation, a read of a dialogue's
 * rows, a transfer's late report) stops at its next step without touching the next session's
 * states. A read of a dialogue's rows carries the moment it was issued: a state changed in
 * memory after that keeps its newer status rather than the row's older one.
 */
class BaseMediaDataProvider : public QObject
{
    Q_OBJECT

public:
    BaseMediaDataProvider(
        std::shared_ptr<MediaDatabase> database, FileTransferService &transfers, QObject *parent = nullptr);
    ~BaseMediaDataProvider() override;

    // Picked files and uploads

    /// Copies a picked file into the dialogue folder under a name of its own; the copy's path.
    QCoro::Task<QString> copyFileToAppMemory(QString filePath, QString dialogId);
    /// Writes a file held only in memory (dropped data) into the dialogue folder; its path.
    QCoro::Task<QString> copyVirtualFileToAppMemory(
        std::optional<QByteArray> bytes, QString dialogId, QString fileName);
    /// Records each file and starts its upload; fails (ApiException) when recording fails.
    QCoro::Task<> uploadMediaFiles(QString dialogId, QList<PlatformMediaFile> files, QString managerId);

    // Received media

    /// Records the messages' media and downloads their images, one media after another.
    QCoro::Task<> requestMediaFiles(
        QString dialogId, QString managerId, QList<MessengerDialogChatMessage> messages);
    /// The stored row of a media id, or none.
    QCoro::Task<std::optional<MessengerMediaData>> getMediaEntityById(QString mediaId);
    /// Downloads a media into its dialogue folder (or `downloadPath`); completes when it has ended.
    QCoro::Task<> downloadFile(QString dialogId, MessengerDialogMedia media, QString messageId,
        qint64 entityId, std::optional<QString> downloadPath = std::nullopt);
    /// The signed headers of a download ("qv-media-hash", "qv-timestamp").
    QList<QPair<QByteArray, QByteArray>> getHeaders(const QString &mediaId, const QString &messageId) const;

    // Live states

    /// Refreshes the dialogue's states from the database, then follows every broadcast; the
    /// subscriber receives the refreshed map too.
    std::unique_ptr<MediaStatesSubscription> dialogMediaStream(QString dialogId);
    /// Applies one change to a known media's state and broadcasts the map.
    QCoro::Task<> updateMediaStream(QString mediaId, MediaStreamChange change);
    /// Puts the states of the dialogue's stored media into the map and broadcasts it.
    QCoro::Task<> getStreamUpdatesFromDb(QString dialogId);
    const MediaStateMap &mediaStates() const { return m_mediaStates; }
    /// The media ids whose transfer is in flight.
    QStringList activeMediaIds() const;
    /// Empties the live states (a chat closes).
    void clearMediaCache();
    /// Ends the session: cancels the transfers in flight and empties the live states.
    void dispose();
    /// Completes once the media cache is in its place: the first call moves the cache of an
    /// earlier version (and the paths its rows name) from the temporary folder, once.
    QCoro::Task<> cacheReady();

    // Dialogues and cache

    /// Deletes the dialogue's rows and its folder (its transfers are cancelled first).
    QCoro::Task<> deleteDialogMedia(QString dialogId);
    QCoro::Task<QStringList> getUsersAllDialogIds(QString managerId);
    /// Cancels every transfer, then deletes every row and the store's files in the media folder.
    QCoro::Task<> deleteCachedMedia();
    /// The bytes of the media cache (0 without a media folder).
    QCoro::Task<qint64> getMediaCacheSize();

    // The platform's part

    /// A download the agent asked for, into the manual-download folder; never fails.
    virtual QCoro::Task<> downloadOnRequest(QString dialogId, MessengerDialogMedia media) = 0;
    /// Cancels the media's download in flight.
    virtual QCoro::Task<> cancelDownload(MessengerDialogMedia media, QString dialogId) = 0;

    /// The error kind of a failed transfer.
    static MediaErrorType parseErrorType(const std::optional<TransferException> &failure);
    /// The most bytes a download of the media may bring: the size its message announced with
    /// a small margin, else the largest attachment a channel takes of its kind.
    static qint64 downloadBound(const MessengerDialogMedia &media);

Q_SIGNALS:
    void mediaStatesChanged(const qv::MediaStateMap &states);
    void mediaStateChanged(const QString &mediaId);

protected:
    struct ActiveTransfer
    {
        QString taskId;
        QString directory;
    };

    /**
     * @brief The engine as one session's operation holds it: false once the engine is gone or
     * a new session has begun (dispose()), so an operation stops at its next step with
     * `if (!self) co_return;`.
     */
    class SessionGuard
    {
    public:
        explicit SessionGuard(BaseMediaDataProvider *engine)
            : m_engine(engine)
            , m_session(engine->m_session)
        { }
        explicit operator bool() const { return m_engine && m_engine->m_session == m_session; }
        bool operator!() const { return !bool(*this); }
        BaseMediaDataProvider *operator->() const { return m_engine.data(); }
        /// The engine while it exists, of whichever session (for log lines).
        BaseMediaDataProvider *engine() const { return m_engine.data(); }

    private:
        QPointer<BaseMediaDataProvider> m_engine;
        quint64 m_session;
    };
    SessionGuard session() { return SessionGuard(this); }

    /// When a media's live state last changed and when its stored entry was last read, on the
    /// engine's own clock (see getStreamUpdatesFromDb).
    struct StateStamp
    {
        quint64 changedAt = 0;
        quint64 entryReadAt = 0;
    };
    /// Puts a state changed now.
    void putState(const QString &mediaId, MediaStreamValue value);

    void uploadMediaFile(QString mediaId, TransferTask task);
    QCoro::Task<> runUpload(QString mediaId, TransferTask task);
    QCoro::Task<> updateEntityIfNeeded(
        MessengerMediaData stored, QString type, QString mediaId, QString messageId);
    QCoro::Task<> retryUpload(qint64 entityId, QString mediaId);
    /// Cancels the transfer of a media in flight and forgets it; false when there is none.
    QCoro::Task<bool> cancelTransfer(QString mediaId);
    void forgetTransfer(const QString &mediaId, const QString &taskId);
    void publish(const QStringList &changed);
    /// Starts a state change without waiting; a failure is logged.
    void changeStream(const QString &mediaId, MediaStreamChange change);
    void runLogged(QCoro::Task<> task, const QString &what);
    /// Records a file of the dialogue folder that the chat's media names (its name and size)
    /// and no row names yet, as that media's file; true when one was found.
    QCoro::Task<bool> adoptStoredFile(QString dialogId, MessengerDialogMedia media, qint64 entityId);

    std::shared_ptr<MediaDatabase> m_database;
    FileTransferService &m_transfers;
    MediaStateMap m_mediaStates;
    std::map<QString, ActiveTransfer> m_activeTaskIds;

private:
    QCoro::Task<> moveOldCache(std::shared_ptr<QPromise<void>> done);

    std::unordered_map<QString, StateStamp> m_stamps;
    quint64 m_clock = 0;
    quint64 m_session = 0;
    bool m_cacheMoveStarted = false;
    QFuture<void> m_cacheReady;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
