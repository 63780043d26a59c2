/*
 * Turns media addresses and raw picture bytes into URLs that QML can load, and puts the image
 * providers behind those URLs into the engine. QML gets the object through create(), which
 * installs the providers before it returns. The cache folder and download limits sit in
 * process-wide variables read at installation, so they must be set before that.
 */
#include "volubio/images/chat_images.h"

#include "volubio/images/memory_image_store.h"
#include "volubio/images/network_image_provider.h"

#include <QCoreApplication>
#include <QQmlEngine>

namespace qv {
namespace {
QString &cacheDirectory()
{
    static QString directory;
    return directory;
}
ReplyLimits &downloadLimits()
{
    static ReplyLimits limits = NetworkImageProvider::defaultLimits;
    return limits;
}
} // namespace

ChatImages *ChatImages::create(QQmlEngine *engine, QJSEngine *)
{
    install(engine);
    return new ChatImages;
}

void ChatImages::install(QQmlEngine *engine)
{
    // The network provider stands for both, since they are added together; the engine owns them
    // once added.
    if (!engine || engine->imageProvider(QString::fromLatin1(NetworkImageProvider::providerId)))
        return;
    // An empty folder name means that no override was set.
    const QString directory
        = cacheDirectory().isEmpty() ? NetworkImageProvider::defaultCacheDirectory() : cacheDirectory();
    engine->addImageProvider(QString::fromLatin1(NetworkImageProvider::providerId),
        new NetworkImageProvider(directory, downloadLimits()));
    engine->addImageProvider(QString::fromLatin1(MemoryImageStore::providerId), new MemoryImageProvider);
}

QUrl ChatImages::memorySource(const QByteArray &bytes)
{
    return QUrl(QStringLiteral("image://%1/%2")
                    .arg(QString::fromLatin1(MemoryImageStore::providerId), MemoryImageStore::put(bytes)));
}

void ChatImages::setCacheDirectory(const QString &directory)
{
    cacheDirectory() = directory;
}

void ChatImages::setDownloadLimits(const ReplyLimits &limits)
{
    downloadLimits() = limits;
}

QUrl ChatImages::sourceFor(const QString &address)
{
    if (address.isEmpty())
        return {};
    // The address is encoded so that its slashes, query and fragment do not get mixed up with
    // those of the image URL.
    if (address.startsWith(u"http")) {
        return QUrl(QStringLiteral("image://%1/%2")
                        .arg(QString::fromLatin1(NetworkImageProvider::providerId),
                            QString::fromLatin1(NetworkImageProvider::encodeId(address))));
    }
    if (address.startsWith(u"assets"))
        return QUrl(QStringLiteral("qrc:/") + address);
    if (address.startsWith(u"file:"))
        return QUrl(address);
    return QUrl::fromLocalFile(address);
}

// The reason is known only after a failed load; with none recorded, or after a later success, the
// general text is returned.
QString ChatImages::failureTextFor(const QString &address)
{
    if (address.startsWith(u"http")
        && NetworkImageProvider::lastFailure(address) == NetworkImageProvider::Failure::tooSlow)
        return QCoreApplication::translate("qv", "The picture did not arrive in time");
    return QCoreApplication::translate("qv", "The picture cannot be shown");
}

bool ChatImages::isRenderImageName(const QString &fileName)
{
    const QString lower = fileName.toLower();
    // Lower-casing first makes "LOGO.SVG" count as svg.
    for (const char *ending : { "svg", "ico", "psd", "tiff" }) {
        if (lower.endsWith(QLatin1String(ending)))
            return false;
    }
    return true;
}

} // namespace qv
