/*
 * Decides which added files may join those already chosen and gathers an alert for each problem.
 * check() tests each added file for its format and then its size, with the help of
 * isAcceptedFormat() and limitKind(), and applies the count limit to the combined list last. Files
 * chosen earlier are taken over without a new format or size test.
 */
#include "volubio/attachments/attachment_check.h"

#include "ui/translation/json_translator.h"

#include <QCoreApplication>
#include <QVariant>

namespace qv::AttachmentRules {

bool isAcceptedFormat(const PickedFile &file)
{
    const QString extension = file.extension();
    // Accepts an extension listed under any kind, whatever the channel; only the size limit in
    // check() depends on the integration.
    for (const auto &[kind, extensions] : MessengerIntegrationsRules::broadExtensions()) {
        if (extensions.contains(extension))
            return true;
    }
    return false;
}

MediaType limitKind(const PickedFile &file)
{
    // Audio is measured against the limit for plain files.
    const MediaType kind = file.mediaType();
    return kind == MediaType::audio ? MediaType::file : kind;
}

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
        // A file exactly at the limit passes.
        if (file.size() > MessengerIntegrationsRules::getSizeLimit(integration, kind)) {
            result.alerts.append(formatNamed(QCoreApplication::translate("qv", "File is too large"),
                { { QStringLiteral("name"), file.name() },
                    { QStringLiteral("size"),
                        MessengerIntegrationsRules::getReadableSizeLimit(integration, kind) } }));
            result.fileSizeExceeded = true;
            continue;
        }
        result.files.append(file);
    }
    if (result.files.size() > filesCountLimit) {
        result.alerts.append(formatNamed(QCoreApplication::translate("qv", "Files count limit exceeded"),
            { { QStringLiteral("limit"), QString::number(filesCountLimit) } }));
        // Cuts from the end, so earlier files win: if the limit were 10, 8 chosen and 4 accepted
        // files would keep the first 2 of the 4.
        result.files.resize(filesCountLimit);
    }
    return result;
}

} // namespace qv::AttachmentRules
