/*
 * Maps the service's numeric media status to the chat's and labels the attach-sheet sources.
 */
#include "models/messenger/media_values.h"

#include <QCoreApplication>

namespace qv {

MediaStatus mediaStatusFromServiceStatus(qint64 status)
{
    switch (status) {
    case 0:
        return MediaStatus::processing;
    case 1:
        return MediaStatus::success;
    case -3:
        return MediaStatus::cancelled;
    // Takes other negative codes and unlisted positive ones alike: -1 and 2 both give error.
    default:
        return MediaStatus::error;
    }
}

QString attachmentsTypeLabel(AttachmentsType type)
{
    switch (type) {
    case AttachmentsType::gallery:
        return QCoreApplication::translate("qv", "Gallery");
    case AttachmentsType::files:
        return QCoreApplication::translate("qv", "file");
    case AttachmentsType::templates:
        return QCoreApplication::translate("qv", "Templates");
    }
    // Reached only by a value outside the enum's names.
    return {};
}

} // namespace qv
