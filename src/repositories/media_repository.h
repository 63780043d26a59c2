#pragma once

#include "data_providers/media_data_providers/media_states.h"
#include "models/messenger/messenger_dialog_chat_message.h"
#include "models/messenger/messenger_dialog_media.h"
#include "models/messenger/picked_file.h"
#include "services/helpers/task_scope.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qv {

class BaseMediaDataProvider;
class UserDataProvider;

/**
 * @brief The only door to the media engine: the messenger's attachments of the signed-in
 * agent on this computer.
 *
 * Operations that record media for a manager read the stored user's messenger id (`veskId`)
 * at the moment of the call; without one they log the warning "requestMediaFiles: userId is
 * null" and do nothing. Failures of the engine reach the caller unchanged, except for
 * requestMediaFiles() and startManualDownload(), which return at once (the engine logs their
 * failures). One instance, made with the application's repositories.
 *
 * The live state of every attachment (transfer status, progress, error) is published whole
 * after each change (mediaStatesChanged, dialogMediaStream()) and per media id
 * (mediaStateChanged(), mediaState()).
 */
class MediaRepository : public QObject
{
    Q_OBJECT

public:
    MediaRepository(std::shared_ptr<UserDataProvider> userDataProvider,
        std::unique_ptr<BaseMediaDataProvider> provider, QObject *parent = nullptr);
    ~MediaRepository() override;

    BaseMediaDataProvider *provider() const { return m_provider.get(); }

    QCoro::Task<> uploadMediaFiles(QString dialogId, QList<PlatformMediaFile> files);
    void requestMediaFiles(QString dialogId, QList<MessengerDialogChatMessage> messages);
    void startManualDownload(QString dialogId, MessengerDialogMedia media);
    QCoro::Task<> cancelDownload(QString dialogId, MessengerDialogMedia media);
    QCoro::Task<QString> copyFileToAppMemory(QString dialogId, QString filePath);
    QCoro::Task<QString> copyVirtualFileToAppMemory(
        std::optional<QByteArray> bytes, QString dialogId, QString fileName);
    QCoro::Task<std::optional<MessengerMediaData>> getMediaEntityById(QString mediaId);
    std::unique_ptr<MediaStatesSubscription> dialogMediaStream(QString dialogId);
    QCoro::Task<> removeMedia(QString dialogId);
    QCoro::Task<QStringList> getUsersAllDialogIds();
    /// Fails with "Failed to delete cached media".
    QCoro::Task<> removeCachedMedia();
    /// Fails with "Failed to calculate media cache size".
    QCoro::Task<qint64> getMediaCacheSize();
    void clearMediaCache();
    /// Ends the signed-in session (sign-out): its transfers are cancelled and its live states
    /// dropped; nothing of it reaches the next session.
    void dispose();

    /// The live state of a media, or none when the engine has not loaded it.
    std::optional<MediaStreamValue> mediaState(const QString &mediaId) const;
    /// Its transfer's progress (0 to 1), or none.
    std::optional<double> progress(const QString &mediaId) const;

Q_SIGNALS:
    void mediaStatesChanged(const qv::MediaStateMap &states);
    /// The live state of this media changed (status, progress or error).
    void mediaStateChanged(const QString &mediaId);

private:
    /// The stored user's messenger id, or none.
    std::optional<QString> userId();

    std::shared_ptr<UserDataProvider> m_userDataProvider;
    std::unique_ptr<BaseMediaDataProvider> m_provider;
    /// The manager whose session the engine serves (none before the first operation).
    std::optional<QString> m_manager;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
