/*
 * Decides which newly picked files join a chat's selection. Each added file passes a format test,
 * then a size test for its kind and channel; the count limit is applied last, to the combined
 * list. Refusals do not stop the run but leave a translated alert in the result.
 */
#include "models/messenger/attachment_rules.h"

#include <QCoreApplication>

namespace qv::AttachmentRules {

bool isAcceptedFormat(const PickedFile &file)
{
    const QString extension = file.extension();
    for (const auto &[kind, extensions] : MessengerIntegrationsRules::broadExtensions()) {
        if (extensions.contains(extension))
            return true;
    }
    return false;
}

MediaType limitKind(const PickedFile &file)
{
    const MediaType kind = file.mediaType();
    return kind == MediaType::audio ? MediaType::file : kind;
}

// Files already in `chosen` are not tested again for format or size; they are only subject to the
// count limit.
AttachmentCheck check(
    QList<PickedFile> chosen, const QList<PickedFile> &added, MessengerIntegrations integration)
{
    AttachmentCheck result;
    result.files = std::move(chosen);
    for (const PickedFile &file : added) {
        if (!isAcceptedFormat(file)) {
            result.alerts.append(QCoreApplication::translate("qv", "Unsupported file format"));
            continue;
        }
        const MediaType kind = limitKind(file);
        // A file exactly at the limit is accepted. The kind comes from limitKind, so audio is
        // measured, and its limit shown, as a file.
        if (file.size() > MessengerIntegrationsRules::getSizeLimit(integration, kind)) {
            // The catalogue's text carries the named arguments {name} and {size}.
            QString alert = QCoreApplication::translate("qv", "File is too large");
            alert.replace(QLatin1String("{name}"), file.name());
            alert.replace(
                QLatin1String("{size}"), MessengerIntegrationsRules::getReadableSizeLimit(integration, kind));
            result.alerts.append(alert);
            result.fileSizeExceeded = true;
            continue;
        }
        result.files.append(file);
    }
    if (result.files.size() > filesCountLimit) {
        QString alert = QCoreApplication::translate("qv", "Files count limit exceeded");
        alert.replace(QLatin1String("{limit}"), QString::number(filesCountLimit));
        result.alerts.append(alert);
        // The cut falls on the end of the list, so earlier choices survive before new ones. With 8
        // chosen and 4 accepted, 12 shrink to 10: the last two added are dropped under a single
        // alert.
        result.files.resize(filesCountLimit);
    }
    return result;
}

} // namespace qv::AttachmentRules
