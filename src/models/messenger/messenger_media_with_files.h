#pragma once

#include "models/enum_names_macro.h"
#include "models/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qv {

/// The states of a background file transfer, stored by name in a media row.
enum class TransferStatus { enqueued, running, complete, notFound, failed, canceled, waitingToRetry, paused };

/// A row of the media store's messenger_media table.
struct MessengerMediaData
{
    std::optional<qint64> id;
    QString mediaId;
    QString userId;
    QString dialogId;
    std::optional<QString> messageId;
    QString type; ///< the media kind's value name
    std::optional<QString> downloadStatus; ///< a TransferStatus name
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    bool operator==(const MessengerMediaData &) const = default;

    /// The row keyed by the member names in column order; a date as whole milliseconds since
    /// the epoch (rounded down), an absent value as null.
    Json toJson() const;
    /// "MessengerMediaData(id: 1, mediaId: ..., ...)" for logs.
    QString toString() const;
};

/// A row of the media_file or media_thumbnail table.
struct MediaFileRow
{
    std::optional<qint64> id;
    qint64 messengerMediaId = 0;
    QString name;
    std::optional<QString> filePath;
    QString taskId;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    bool operator==(const MediaFileRow &) const = default;

    /// The row keyed by the member names in column order (dates as in MessengerMediaData).
    Json toJson() const;

protected:
    QString toString(const char *className) const;
};

struct MediaFileData : MediaFileRow
{
    QString toString() const { return MediaFileRow::toString("MediaFileData"); }
};
struct MediaThumbnailData : MediaFileRow
{
    QString toString() const { return MediaFileRow::toString("MediaThumbnailData"); }
};

/// One stored attachment with its optional file and thumbnail rows.
struct MessengerMediaWithFiles
{
    MessengerMediaData media;
    std::optional<MediaFileData> file;
    std::optional<MediaThumbnailData> thumbnail;
    bool operator==(const MessengerMediaWithFiles &) const = default;
};

} // namespace qv

QV_ENUM_NAMES(TransferStatus, "enqueued", "running", "complete", "notFound", "failed", "canceled",
    "waitingToRetry", "paused")
