#pragma once

#include "models/enum_names_macro.h"

#include <QString>

namespace qv {

/// How the chat presents one attachment; follows the service's status of the media.
enum class MediaStatus { error, processing, success, cancelled };

/// Why a local upload or download of an attachment failed (noSpace: the disk was full;
/// deliveryUnknown: an upload's connection was lost after the file went out, so whether the
/// service has it is not known, and it was not sent again).
enum class MediaErrorType {
    expiredUrl,
    unsupportedFileExtension,
    tooBigFile,
    unknown,
    canceled,
    noSpace,
    timedOut,
    deliveryUnknown
};

/// The sources of the chat's attach sheet.
enum class AttachmentsType { gallery, files, templates };

/// 0 processing, 1 success, -3 cancelled, any other value error.
MediaStatus mediaStatusFromServiceStatus(qint64 status);

/// The translated label of an attach-sheet source.
QString attachmentsTypeLabel(AttachmentsType type);

} // namespace qv

QV_ENUM_NAMES(MediaStatus, "error", "processing", "success", "cancelled")
QV_ENUM_NAMES(MediaErrorType, "expiredUrl", "unsupportedFileExtension", "tooBigFile", "unknown", "canceled",
    "noSpace", "timedOut", "deliveryUnknown")
QV_ENUM_NAMES(AttachmentsType, "gallery", "files", "templates")
