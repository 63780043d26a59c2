/*
 * Reads a dropped file into a PickedFile and derives from its name how the chat treats it. The
 * asynchronous read runs the synchronous one on a worker thread and hands its result or its error
 * back to the awaiting caller. The extension decides the media type, which in turn decides the
 * preview and the icon, so the file's content plays no part in them.
 */
#include "models/messenger/picked_file.h"

#include "models/messenger/messenger_integrations.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <stdexcept>

namespace qv {

// The URL is taken by value because a reference could dangle once the coroutine is suspended.
QCoro::Task<PickedFile> PickedFile::fromDroppedFile(QUrl dropped)
{
    // Carries either the file or the caught exception out of the worker. Left to QtConcurrent, a
    // std::runtime_error would arrive as QUnhandledException and callers could not catch it by its
    // own type.
    struct Outcome
    {
        std::optional<PickedFile> file;
        std::exception_ptr error;
    };
    // A large video takes long to read: the window must not freeze meanwhile.
    const auto readOff = [dropped] {
        Outcome read;
        try {
            read.file = readDroppedFile(dropped);
        } catch (...) {
            read.error = std::current_exception();
        }
        return read;
    };
    // The future is named first: g++ 12 destroys the temporaries of a co_await expression
    // twice.
    QFuture<Outcome> reading = QtConcurrent::run(readOff);
    Outcome outcome = co_await reading;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    // Without an error the read has returned normally, so the optional holds a file here.
    co_return std::move(*outcome.file);
}

PickedFile PickedFile::readDroppedFile(const QUrl &dropped)
{
    const QString path = dropped.isLocalFile() ? dropped.toLocalFile() : dropped.toString();
    const auto failure = [&path](const QString &reason) {
        return std::runtime_error(QStringLiteral("Cannot read %1: %2").arg(path, reason).toStdString());
    };
    const QFileInfo info(path);
    if (!info.exists())
        throw failure(QStringLiteral("No such file"));
    // A pipe or a device could be read for ever.
    if (!info.isFile())
        throw failure(QStringLiteral("Not a regular file"));
    const QString name = info.fileName();
    // The limit is inclusive: a file of exactly 51,380,224 bytes is still read.
    if (info.size() > maxReadBytes)
        return PickedFile(path, name, info.size());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw failure(file.errorString());
    // One byte more than allowed tells a file that grew since it was measured.
    QByteArray bytes = file.read(maxReadBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw failure(file.errorString());
    // Taking the larger of the two sizes keeps the recorded size above the limit even if the file
    // has shrunk again since the read.
    if (bytes.size() > maxReadBytes)
        return PickedFile(path, name, std::max(file.size(), qint64(bytes.size())));
    // Measured from the bytes read, not from the earlier file info, so size and content agree if
    // the file changed in between.
    const qint64 size = bytes.size();
    return PickedFile(path, name, size, std::move(bytes));
}

QString PickedFile::extension() const
{
    // "a.tar.GZ" gives "gz", "README" gives "readme", and "name." gives an empty text.
    const qsizetype dot = m_name.lastIndexOf(u'.');
    return (dot < 0 ? m_name : m_name.mid(dot + 1)).toLower();
}

MediaType PickedFile::mediaType() const
{
    const QString ext = extension();
    for (const auto &entry : MessengerIntegrationsRules::broadExtensions()) {
        if (entry.first != MediaType::file && entry.second.contains(ext))
            return entry.first;
    }
    return MediaType::file;
}

bool PickedFile::isRenderImage() const
{
    static const QStringList notPreviewed { QStringLiteral("svg"), QStringLiteral("ico"),
        QStringLiteral("psd"), QStringLiteral("tiff") };
    return mediaType() == MediaType::image && !notPreviewed.contains(extension());
}

PickedFileIcon PickedFile::icon() const
{
    PickedFileIcon icon;
    switch (mediaType()) {
    case MediaType::image:
        icon.glyph = 0xE805;
        break;
    case MediaType::audio:
        icon.glyph = 0xE801;
        break;
    case MediaType::video:
        icon.glyph = 0xE807;
        break;
    case MediaType::text:
    case MediaType::file:
        icon.glyph = 0xE811;
        break;
    }
    return icon;
}

QString PlatformMediaFile::mediaId() const
{
    // The query is not part of the path, so ".../media/abc?x=1" gives "abc"; an address ending in
    // "/" gives an empty id.
    return QUrl(m_uploadUrl).path().section(u'/', -1);
}

} // namespace qv
