#pragma once

#include <QByteArray>
#include <QQuickImageProvider>
#include <QString>

namespace qv {

/**
 * @brief Pictures that exist only as bytes (image data dropped from another program),
 * shown through the "chatmemory" image provider.
 *
 * The store keeps the most recent entries only (by count); an entry is named by the
 * SHA-1 of its bytes, so the same picture is stored once.
 */
class MemoryImageStore
{
public:
    static constexpr const char *providerId = "chatmemory";
    static constexpr int maxEntries = 64;

    /// Keeps `bytes` and returns its key.
    static QString put(const QByteArray &bytes);
    static QByteArray get(const QString &key);
};

class MemoryImageProvider : public QQuickImageProvider
{
public:
    MemoryImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

} // namespace qv
