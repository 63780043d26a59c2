#include "models/messenger/picked_file.h"

#include "models/messenger/messenger_integrations.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace qv {

QCoro::Task<PickedFile> PickedFile::fromDroppedFile(QUrl dropped)
{
    co_return readDroppedFile(dropped);
}

PickedFile PickedFile::readDroppedFile(const QUrl &dropped)
{
    const QString path = dropped.isLocalFile() ? dropped.toLocalFile() : dropped.toString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    // Dropped files are local: one read on the UI thread, as the picker's own read.
    QByteArray bytes = file.readAll();
    const qint64 size = bytes.size();
    return PickedFile(path, QFileInfo(path).fileName(), size, std::move(bytes));
}

QString PickedFile::extension() const
{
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
    return QUrl(m_uploadUrl).path().section(u'/', -1);
}

} // namespace qv
