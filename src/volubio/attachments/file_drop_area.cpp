/*
 * Turns drags and drops on a Qt Quick item into file records. Drag moves and drops pass the same
 * test, canProvideFiles, before they are taken. A drop then copies what it needs out of the event
 * and hands it to deliver, which awaits readDrop and emits the records. Files are read on a worker
 * thread, and because several drops can be read at once, the reading state is a counter rather
 * than a flag.
 */
#include "volubio/attachments/file_drop_area.h"

#include <QLoggingCategory>
#include <QMimeData>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>

Q_LOGGING_CATEGORY(lcDrop, "qv.volubio.drop")

namespace qv {
namespace {

// Picture formats of dropped data, in the order they are tried.
const QStringList imageFormats { QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
    QStringLiteral("image/gif") };

} // namespace

FileDropArea::FileDropArea(QQuickItem *parent)
    : QQuickItem(parent)
{
    // This item flag is the only store of `accepting`, so the getter and setter work on it
    // directly.
    setFlag(ItemAcceptsDrops, true);
}

void FileDropArea::setAccepting(bool accepting)
{
    if (accepting == this->accepting())
        return;
    setFlag(ItemAcceptsDrops, accepting);
    // The highlight is cleared here so that it does not depend on a later leave event.
    if (!accepting)
        setHovered(false);
    Q_EMIT acceptingChanged();
}

bool FileDropArea::canProvideFiles(const QMimeData *data)
{
    if (!data)
        return false;
    // Only the kind of data is checked: a web link or plain text passes, although readDrop makes
    // no record from it.
    if (data->hasUrls() || data->hasText())
        return true;
    return std::any_of(
        imageFormats.begin(), imageFormats.end(), [data](const QString &f) { return data->hasFormat(f); });
}

QString FileDropArea::droppedName(const QString &format, qint64 stampMs, int index)
{
    // A PNG dropped at 1700000000000 with index 0 becomes "dropped_image_1700000000000_0.png". A
    // format outside the three below gets a "dropped_file_" name without an extension.
    const QString stamp = QString::number(stampMs) + u'_' + QString::number(index);
    if (format == u"image/png")
        return QStringLiteral("dropped_image_") + stamp + QStringLiteral(".png");
    if (format == u"image/jpeg")
        return QStringLiteral("dropped_image_") + stamp + QStringLiteral(".jpeg");
    if (format == u"image/gif")
        return QStringLiteral("dropped_image_") + stamp + QStringLiteral(".gif");
    return QStringLiteral("dropped_file_") + stamp;
}

QCoro::Task<QList<PickedFile>> FileDropArea::readDrop(
    QList<QUrl> urls, QByteArray imageData, QString imageFormat, qint64 stampMs)
{
    // Every file is read on one worker thread; failures stay there, so no exception
    // crosses a suspension point.
    QFuture<QList<PickedFile>> reading = QtConcurrent::run([urls] {
        QList<PickedFile> read;
        for (const QUrl &url : urls) {
            // Web addresses are skipped, not fetched.
            if (!url.isLocalFile())
                continue;
            try {
                read.append(PickedFile::readDroppedFile(url));
            } catch (const std::exception &error) {
                // A folder, a vanished or unreadable file: left out, the others still go.
                qCWarning(lcDrop) << "_convertUriToPlatformFile" << url << error.what();
            }
        }
        return read;
    });
    QList<PickedFile> files = co_await reading;
    if (!imageFormat.isEmpty()) {
        // The size is taken before the bytes are moved away. A picture above maxReadBytes
        // therefore still gets a record with its real size but no bytes; one of exactly that size
        // keeps them.
        const qint64 size = imageData.size();
        std::optional<QByteArray> bytes;
        if (size <= PickedFile::maxReadBytes)
            bytes = std::move(imageData);
        files.append(PickedFile(std::nullopt, droppedName(imageFormat, stampMs, 0), size, std::move(bytes)));
    }
    co_return files;
}

void FileDropArea::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    Q_EMIT hoveredChanged();
}

void FileDropArea::dragEnterEvent(QDragEnterEvent *event)
{
    setHovered(true);
    // QDragEnterEvent derives from QDragMoveEvent, so one test answers both.
    dragMoveEvent(event);
}

void FileDropArea::dragMoveEvent(QDragMoveEvent *event)
{
    // The source must permit copying too: a drag that offers only a move is refused.
    if (canProvideFiles(event->mimeData()) && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

void FileDropArea::dragLeaveEvent(QDragLeaveEvent *)
{
    setHovered(false);
}

void FileDropArea::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the highlight has to end here.
    setHovered(false);
    const QMimeData *data = event->mimeData();
    if (!canProvideFiles(data)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Stays empty when a local file was dropped, which tells readDrop that there is no picture to
    // add.
    QString format;
    QByteArray imageData;
    // A picture dragged out of a browser carries its web address besides the picture's data:
    // without a file of this computer among the addresses, the data is what is dropped.
    const QList<QUrl> urls = data->urls();
    if (std::none_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); })) {
        // The first match wins: a drag offering both PNG and JPEG gives one PNG record.
        for (const QString &candidate : imageFormats) {
            if (data->hasFormat(candidate)) {
                format = candidate;
                imageData = data->data(candidate);
                break;
            }
        }
    }
    // Everything is passed by value because the event's mime data must not be used once this
    // handler returns.
    deliver(urls, imageData, format, m_clock());
}

QCoro::Task<> FileDropArea::deliver(
    QList<QUrl> urls, QByteArray imageData, QString imageFormat, qint64 stampMs)
{
    // The item can be destroyed while the files are read, so the guard is set up before the first
    // suspension and checked before any member is touched again.
    QPointer<FileDropArea> self(this);
    // With two overlapping drops the count goes 1, 2, 1, 0, and `reading` stays true until the
    // last one is done.
    ++m_pending;
    Q_EMIT readingChanged();
    auto reading = readDrop(std::move(urls), std::move(imageData), std::move(imageFormat), stampMs);
    const QList<PickedFile> files = co_await std::move(reading);
    if (!self)
        co_return;
    --m_pending;
    Q_EMIT readingChanged();
    if (!files.isEmpty())
        Q_EMIT filesDropped(AttachmentFileValue::wrap(files));
}

} // namespace qv
