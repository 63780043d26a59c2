/*
 * Holds picture bytes in a process-wide store and decodes them when the image provider is asked
 * for a key. One mutex guards the map and the order list, which must name the same keys.
 */
#include "volubio/images/memory_image_store.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QMutex>
#include <QStringList>

#include <QHash>

namespace qv {
namespace {
struct Store
{
    QMutex mutex;
    QHash<QString, QByteArray> entries;
    QStringList order;
};

Store &store()
{
    static Store instance;
    return instance;
}
} // namespace

QString MemoryImageStore::put(const QByteArray &bytes)
{
    QString key = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    // Storing known bytes again moves their key to the newest end; get() does not, so eviction
    // goes by the last put().
    s.order.removeAll(key);
    s.order.append(key);
    s.entries.insert(key, bytes);
    while (s.order.size() > maxEntries)
        s.entries.remove(s.order.takeFirst());
    return key;
}

QByteArray MemoryImageStore::get(const QString &key)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    // An unknown or evicted key gives empty bytes, which decode to a null image.
    return s.entries.value(key);
}

MemoryImageProvider::MemoryImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{ }

QImage MemoryImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    QByteArray bytes = MemoryImageStore::get(id);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The requested box is covered with the aspect ratio kept: 400x200 asked for at 100x100 is
    // read as 200x100.
    if (requestedSize.isValid() && reader.size().isValid())
        reader.setScaledSize(reader.size().scaled(requestedSize, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    if (size)
        *size = image.size();
    return image;
}

} // namespace qv
