/*
 * Stands between the callers and the media provider and ties media work to the signed-in manager.
 * Uploads, requests, manual downloads and the dialogue list pass through userId(), which also ends
 * the provider's session when the manager has changed. The other calls go straight to the provider
 * without that check. State changes travel the other way, as provider signals sent on under this
 * class's own signals.
 */
#include "repositories/media_repository.h"

#include "app/app_logs.h"
#include "data_providers/media_data_providers/base_media_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

namespace qv {

namespace {
const QString kNoUser = QStringLiteral("requestMediaFiles: userId is null");
}

MediaRepository::MediaRepository(std::shared_ptr<UserDataProvider> userDataProvider,
    std::unique_ptr<BaseMediaDataProvider> provider, QObject *parent)
    : QObject(parent)
    , m_userDataProvider(std::move(userDataProvider))
    , m_provider(std::move(provider))
{
    // Signal is connected to signal, so listeners attach to the repository and need not know the
    // provider.
    connect(m_provider.get(), &BaseMediaDataProvider::mediaStatesChanged, this,
        &MediaRepository::mediaStatesChanged);
    connect(m_provider.get(), &BaseMediaDataProvider::mediaStateChanged, this,
        &MediaRepository::mediaStateChanged);
}

MediaRepository::~MediaRepository() = default;

// More than a getter: it notes the manager it last saw and compares. With "7" noted and "9" now
// stored, the provider is disposed of, "9" is noted and returned. With nothing noted yet, nothing
// is disposed of. Call it before work for a manager starts, since the dispose would otherwise hit
// the new work.
std::optional<QString> MediaRepository::userId()
{
    const std::optional<User> user = m_userDataProvider->getUser();
    // Leaving here keeps m_manager as it was, so a change is still noticed when a time without a
    // user lies between two managers.
    if (!user || !user->veskId() || user->veskId()->isEmpty())
        return std::nullopt;
    // Another manager's session began without the last one being disposed: nothing of that
    // one may reach this one.
    if (m_manager && *m_manager != *user->veskId()) {
        log.d(this, QStringLiteral("the signed-in manager changed: the last session ends"));
        m_provider->dispose();
    }
    m_manager = user->veskId();
    return user->veskId();
}

// Without a manager the task ends normally with a log warning, so the caller cannot tell this from
// a finished upload. A failure of the provider does reach the caller.
QCoro::Task<> MediaRepository::uploadMediaFiles(QString dialogId, QList<PlatformMediaFile> files)
{
    const std::optional<QString> manager = userId();
    if (!manager) {
        log.w(this, kNoUser);
        co_return;
    }
    co_await m_scope(m_provider->uploadMediaFiles(dialogId, files, *manager));
}

void MediaRepository::requestMediaFiles(QString dialogId, QList<MessengerDialogChatMessage> messages)
{
    const std::optional<QString> manager = userId();
    if (!manager) {
        log.w(this, kNoUser);
        return;
    }
    // Nobody awaits this task, so a failure ends in the log through the handler and does not reach
    // the caller.
    m_scope.start(
        m_provider->requestMediaFiles(dialogId, *manager, messages), [this](std::exception_ptr failure) {
            log.e(this, QStringLiteral("requestMediaFiles"), LogError::withStack(failure));
        });
}

void MediaRepository::startManualDownload(QString dialogId, MessengerDialogMedia media)
{
    // The id itself is not passed on. The call is made for its check and for ending the session of
    // an earlier manager.
    if (!userId()) {
        log.w(this, kNoUser);
        return;
    }
    m_scope.start(m_provider->downloadOnRequest(dialogId, media));
}

// Not a coroutine: the provider's own task is returned, outside m_scope. Mind the argument order,
// as the provider takes the media first here and the dialogue first in downloadOnRequest.
QCoro::Task<> MediaRepository::cancelDownload(QString dialogId, MessengerDialogMedia media)
{
    return m_provider->cancelDownload(media, dialogId);
}

QCoro::Task<QString> MediaRepository::copyFileToAppMemory(QString dialogId, QString filePath)
{
    return m_provider->copyFileToAppMemory(filePath, dialogId);
}

QCoro::Task<QString> MediaRepository::copyVirtualFileToAppMemory(
    std::optional<QByteArray> bytes, QString dialogId, QString fileName)
{
    return m_provider->copyVirtualFileToAppMemory(std::move(bytes), dialogId, fileName);
}

QCoro::Task<std::optional<MessengerMediaData>> MediaRepository::getMediaEntityById(QString mediaId)
{
    return m_provider->getMediaEntityById(mediaId);
}

std::unique_ptr<MediaStatesSubscription> MediaRepository::dialogMediaStream(QString dialogId)
{
    return m_provider->dialogMediaStream(dialogId);
}

QCoro::Task<> MediaRepository::removeMedia(QString dialogId)
{
    return m_provider->deleteDialogMedia(dialogId);
}

// An empty list can mean that there is no manager or that there are no dialogues; the log warning
// marks the first case.
QCoro::Task<QStringList> MediaRepository::getUsersAllDialogIds()
{
    const std::optional<QString> manager = userId();
    if (!manager) {
        log.w(this, kNoUser);
        co_return QStringList();
    }
    co_return co_await m_scope(m_provider->getUsersAllDialogIds(*manager));
}

QCoro::Task<> MediaRepository::removeCachedMedia()
{
    return m_provider->deleteCachedMedia();
}

QCoro::Task<qint64> MediaRepository::getMediaCacheSize()
{
    return m_provider->getMediaCacheSize();
}

void MediaRepository::clearMediaCache()
{
    log.d(this, QStringLiteral("clearMediaCache"));
    m_provider->clearMediaCache();
}

void MediaRepository::dispose()
{
    log.d(this, QStringLiteral("dispose"));
    // Forgetting the manager means that the next userId() call finds nothing to compare with and
    // does not dispose of the provider a second time.
    m_manager.reset();
    m_provider->dispose();
}

// The entry is copied out, so the caller holds no pointer into the provider's table. None means
// that the table has no entry for this id.
std::optional<MediaStreamValue> MediaRepository::mediaState(const QString &mediaId) const
{
    const MediaStreamValue *value = m_provider->mediaStates().find(mediaId);
    return value ? std::optional(*value) : std::nullopt;
}

// None has two causes: the id has no entry, or its entry carries no progress. Use mediaState to
// tell them apart.
std::optional<double> MediaRepository::progress(const QString &mediaId) const
{
    const MediaStreamValue *value = m_provider->mediaStates().find(mediaId);
    return value ? value->progress() : std::nullopt;
}

} // namespace qv
