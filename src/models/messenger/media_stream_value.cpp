/*
 * Derives a changed copy, the path to show and the media kind from an attachment's stored rows.
 */
#include "models/messenger/media_stream_value.h"

#include <QFileInfo>

namespace qv {

MediaStreamValue MediaStreamValue::copyWith(Clearable<MediaErrorType> errorType, Clearable<double> progress,
    Clearable<TransferStatus> taskStatus) const
{
    // The constructor takes status, progress, error: the reverse of this method's parameters.
    return MediaStreamValue(m_media, produceOr(taskStatus, m_taskStatus), produceOr(progress, m_progress),
        produceOr(errorType, m_errorType));
}

std::optional<QString> MediaStreamValue::url() const
{
    // A deleted file or a directory fails isFile() and falls through to the thumbnail, whose path
    // is not checked on disk.
    if (m_media.file && m_media.file->filePath && !m_media.file->filePath->isEmpty()
        && QFileInfo(*m_media.file->filePath).isFile())
        return m_media.file->filePath;
    if (m_media.thumbnail && m_media.thumbnail->filePath)
        return m_media.thumbnail->filePath;
    return std::nullopt;
}

MediaType MediaStreamValue::type() const
{
    // Reading a text cannot fail here, so the "Unknow media type" log has no cause.
    return mediaTypeFromKindText(m_media.media.type);
}

} // namespace qv
