/*
 * Gives media tests a temporary home, a local service and a rebuilt application context, plus
 * helpers for files and message records. start() comes first, because it sets up the home and the
 * service that the rest uses. rebuild() then resets the service and makes the context, which
 * repository(), context() and messenger() dereference without a check, so they need it to have
 * run. finish() clears the cache through that context before dropping it and deleting the folders.
 * The control calls go to the service itself and need no context.
 */
#include "support/media_store_support.h"

#include "bloc/provider/app_context.h"
#include "data_providers/media_data_providers/media_folders.h"
#include "data_providers/media_data_providers/transfer/file_transfer_service.h"
#include "repositories/media_repository.h"
#include "repositories/messenger_api_repository.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace qv::test {

using namespace std::chrono_literals;

QByteArray sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The file is fed to the hash as a device, so its content is not loaded whole first. An empty
    // file still yields 64 digits; an empty result means the file could not be opened.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    // The result of mkpath() is not checked here, as a missing folder makes the open below fail.
    // Existing content is replaced, and a short write counts as failure.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened and an empty file both give an empty array.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

MessengerDialogMedia mediaOf(
    const QString &id, const QString &fileName, const QString &fileType, qint64 status, qint64 size)
{
    MessengerDialogMedia::Fields fields;
    fields.id = id;
    fields.fileName = fileName;
    fields.fileType = fileType;
    fields.mimeType = MimeType { mediaTypeFromKindText(fileType), QStringLiteral("octet-stream") };
    fields.size = size;
    fields.status = status;
    return MessengerDialogMedia(fields);
}

MessengerDialogChatMessage messageWith(const QString &id, QList<MessengerDialogMedia> media,
    MessengerDialogChatMessageDirection direction, std::optional<MessengerMessageError> error)
{
    MessengerDialogChatMessage::Fields fields;
    fields.id = id;
    fields.direction = direction;
    fields.media = std::move(media);
    fields.error = error;
    return MessengerDialogChatMessage(fields);
}

MediaStoreEnvironment::MediaStoreEnvironment() = default;

MediaStoreEnvironment::~MediaStoreEnvironment()
{
    m_env.clear();
}

bool MediaStoreEnvironment::start()
{
    if (!m_env.useTemporaryHome()) {
        m_error = QStringLiteral("no temporary home");
        return false;
    }
    // Read only after the temporary home is in place, so that the data, cache and temporary paths
    // below are built under it.
    const QString home = QDir::homePath();
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
    qputenv("TMPDIR", (home + QStringLiteral("/tmp")).toUtf8());
    // Setting TMPDIR does not create the folder, and temporary files cannot be made in one that is
    // missing.
    QDir().mkpath(home + QStringLiteral("/tmp"));
    if (!m_service.start()) {
        m_error = m_service.errorText();
        return false;
    }
    // The timings go to the shared instance, not to a context; rebuild() does not set them again.
    FileTransferService::instance().setTimings(TransferTimings { 20ms, 5000ms });
    return true;
}

void MediaStoreEnvironment::rebuild(bool signedIn)
{
    // The service is reset before the new context exists, and signing in comes last because it
    // works on the new context's repository.
    m_service.reset();
    m_env.rebuild();
    if (signedIn)
        signInDemoAgent(*m_env.appRepository());
}

void MediaStoreEnvironment::finish()
{
    // Without a context there is no repository to clear the cache with, but the folders below are
    // still removed.
    if (m_env.context) {
        try {
            runTask(repository()->removeCachedMedia(), 20000);
        } catch (const std::exception &e) {
            // Logged rather than passed on, so that a failed clearing does not skip the rest of
            // the cleanup.
            qWarning("clearing the media cache failed: %s", e.what());
        }
    }
    m_env.clear();
    QDir(manualFolder()).removeRecursively();
    QDir(mediaFolder()).removeRecursively();
}

MediaRepository *MediaStoreEnvironment::repository() const
{
    return m_env.context->repository<MediaRepository>();
}

AppContext &MediaStoreEnvironment::context() const
{
    return *m_env.context;
}

MessengerAPIDataProvider *MediaStoreEnvironment::messenger() const
{
    return m_env.context->repository<MessengerAPIRepository>()->messengerProvider();
}

QString MediaStoreEnvironment::managerId()
{
    return QStringLiteral("vesk-agent-7");
}

QString MediaStoreEnvironment::mediaFolder() const
{
    return MediaFolders::mediaFolder();
}

QString MediaStoreEnvironment::dialogFolder(const QString &dialogId) const
{
    return mediaFolder() + u'/' + dialogId;
}

QString MediaStoreEnvironment::manualFolder() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
        + QStringLiteral("/Quorvanta Telvano");
}

bool MediaStoreEnvironment::registerMedia(
    const QString &id, const QString &messageId, qint64 size, Json extra)
{
    // These three keys overwrite the same keys in `extra`. An answer without "ok" counts as a
    // failure.
    extra["id"] = id.toStdString();
    extra["messageId"] = messageId.toStdString();
    extra["size"] = size;
    return m_service.control("POST", QStringLiteral("/control/media/register"), extra).value("ok", false);
}

QByteArray MediaStoreEnvironment::storedSha(const QString &id)
{
    const Json item = m_service.control("GET", QStringLiteral("/control/media/item?id=") + id);
    return QByteArray::fromStdString(item.value("sha256", std::string()));
}

Json MediaStoreEnvironment::downloads(const QString &mediaId)
{
    Json out = Json::array();
    for (const Json &entry : m_service.control("GET", QStringLiteral("/control/media/downloads"))) {
        // An entry without a "mediaId" reads as empty text, so it is listed only when no id is
        // asked for. With entries for m1, m2 and m1, asking for m1 gives two, in the log's order.
        if (mediaId.isEmpty() || entry.value("mediaId", std::string()) == mediaId.toStdString())
            out.push_back(entry);
    }
    return out;
}

Json MediaStoreEnvironment::uploads()
{
    return m_service.control("GET", QStringLiteral("/control/media/uploads"));
}

} // namespace qv::test
