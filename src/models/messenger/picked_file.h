#pragma once

#include "models/messenger/media_type.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <optional>

namespace qv {

/// How a file that is not previewed is drawn: a tinted circle around a glyph of the icon
/// font.
struct PickedFileIcon
{
    char16_t glyph = 0xE811; ///< QEVIcons code point
    quint32 glyphColor = 0xFF1D221D; ///< 0xAARRGGBB
    quint32 circleColor = 0x0F4C6868; ///< 0x4C6868 at 6 % opacity
    int glyphSize = 24;
    int inset = 10;
    bool operator==(const PickedFileIcon &) const = default;
};

/// One file as the file picker (or a drop on the window) hands it over.
class PickedFile
{
public:
    PickedFile() = default;
    PickedFile(std::optional<QString> path, QString name, qint64 size, std::optional<QByteArray> bytes = {})
        : m_path(std::move(path))
        , m_name(std::move(name))
        , m_size(size)
        , m_bytes(std::move(bytes))
    { }

    /// The most a dropped file is read into memory: the largest attachment any channel
    /// takes (Viber's files, 49 MB).
    static constexpr qint64 maxReadBytes = 51'380'224;

    /**
     * Reads a dropped file whole on a worker thread; the result comes back on the calling
     * thread, which goes on meanwhile. A file larger than `maxReadBytes` is not read: its
     * record carries the size and no bytes (the chat's size check refuses it). Throws
     * std::runtime_error when the item is not a readable regular file.
     */
    static QCoro::Task<PickedFile> fromDroppedFile(QUrl dropped);
    /// The same read, done at once on the calling thread.
    static PickedFile readDroppedFile(const QUrl &dropped);

    const std::optional<QString> &path() const { return m_path; }
    const QString &name() const { return m_name; }
    qint64 size() const { return m_size; }
    const std::optional<QByteArray> &bytes() const { return m_bytes; }

    /// The lower-cased text after the last "." of the name (the whole name without one).
    QString extension() const;
    /// The kind by extension in the broad sets (image, audio, video), else file.
    MediaType mediaType() const;
    /// An image the chat previews (not svg, ico, psd or tiff).
    bool isRenderImage() const;
    /// The badge of a file that is not previewed.
    PickedFileIcon icon() const;

    bool operator==(const PickedFile &) const = default;

private:
    std::optional<QString> m_path;
    QString m_name;
    qint64 m_size = 0;
    std::optional<QByteArray> m_bytes;
};

/// The names the chat and the media store use for a picked file.
using PlatformFile = PickedFile;
using AttachmentFile = PickedFile;

/// A picked file prepared for upload.
class PlatformMediaFile
{
public:
    PlatformMediaFile(QString uploadUrl, QString path, PickedFile file)
        : m_uploadUrl(std::move(uploadUrl))
        , m_path(std::move(path))
        , m_file(std::move(file))
    { }

    /// The upload address; its last path segment is the media id.
    const QString &uploadUrl() const { return m_uploadUrl; }
    /// The local copy the upload reads.
    const QString &path() const { return m_path; }
    const PickedFile &file() const { return m_file; }
    /// The last path segment of the upload address.
    QString mediaId() const;

private:
    QString m_uploadUrl;
    QString m_path;
    PickedFile m_file;
};

} // namespace qv
