#pragma once

#include "models/messenger/media_type.h"
#include "models/messenger/media_values.h"
#include "models/messenger/messenger_media_with_files.h"
#include "models/value_producer.h"

#include <QString>

#include <functional>
#include <optional>

namespace qv {

/**
 * @brief The live state of one attachment in the local media store: its stored rows,
 * the transfer task status, the progress and the error. No value equality.
 */
class MediaStreamValue
{
public:
    explicit MediaStreamValue(MessengerMediaWithFiles media, std::optional<TransferStatus> taskStatus = {},
        std::optional<double> progress = {}, std::optional<MediaErrorType> errorType = {})
        : m_media(std::move(media))
        , m_taskStatus(taskStatus)
        , m_progress(progress)
        , m_errorType(errorType)
    { }

    /// A copy; each given producer sets (or, answering none, clears) its field; the
    /// media rows are always kept.
    MediaStreamValue copyWith(Clearable<MediaErrorType> errorType = {}, Clearable<double> progress = {},
        Clearable<TransferStatus> taskStatus = {}) const;

    const MessengerMediaWithFiles &media() const { return m_media; }
    const std::optional<TransferStatus> &taskStatus() const { return m_taskStatus; }
    const std::optional<double> &progress() const { return m_progress; }
    const std::optional<MediaErrorType> &errorType() const { return m_errorType; }

    /// The local path to show: the file row's path when that file exists on disk, else
    /// the thumbnail row's path, else none.
    std::optional<QString> url() const;
    /// The media kind of the stored type text (file for anything unknown).
    MediaType type() const;

private:
    MessengerMediaWithFiles m_media;
    std::optional<TransferStatus> m_taskStatus;
    std::optional<double> m_progress;
    std::optional<MediaErrorType> m_errorType;
};

} // namespace qv
