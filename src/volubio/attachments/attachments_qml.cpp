/*
 * Answers the chat views' questions about attachments by turning the integration name into a
 * MessengerIntegrations value and asking the shared rules. Files picked in a dialog enter through
 * fromPickedUrls(), which builds records of them; check() unwraps such records, runs
 * AttachmentRules::check() and wraps the outcome for QML. The class has no fields of its own, so
 * the view has to hold the chosen list and pass it in on each check.
 */
#include "volubio/attachments/attachments_qml.h"

#include "models/messenger/attachment_rules.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace qv {

int Attachments::filesCountLimit()
{
    return AttachmentRules::filesCountLimit;
}

QString Attachments::pickerTitle(const QString &integrationName)
{
    return MessengerIntegrationsRules::pickerTitle(MessengerIntegrationsRules::fromString(integrationName));
}

QStringList Attachments::nameFilters(const QString &integrationName)
{
    const QStringList extensions = MessengerIntegrationsRules::allAllowedExtensions(
        MessengerIntegrationsRules::fromString(integrationName));
    // No extensions means no filter at all, rather than one with empty brackets.
    if (extensions.isEmpty())
        return {};
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    // For "jpg" and "png" the untranslated result is "Supported files (*.jpg *.png)", the form in
    // which Qt's file dialogs read patterns.
    return { QCoreApplication::translate("qv", "Supported files") + QStringLiteral(" (") + patterns.join(u' ')
        + u')' };
}

QString Attachments::integrationTitle(const QString &integrationName)
{
    switch (MessengerIntegrationsRules::fromString(integrationName)) {
    case MessengerIntegrations::telegram:
        return QStringLiteral("Telegram");
    case MessengerIntegrations::viber:
        return QStringLiteral("Viber");
    case MessengerIntegrations::messenger:
        return QStringLiteral("Messenger");
    case MessengerIntegrations::chat:
        return QStringLiteral("Chat");
    case MessengerIntegrations::sms:
        return QStringLiteral("SMS");
    // Listed in place of a default label, so the compiler can warn when a new enumerator is not
    // handled here.
    case MessengerIntegrations::unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

QString Attachments::readableLimit(const QString &integrationName, const QString &kind)
{
    // Any kind other than "image" and "video" gets the file limit, including "audio" and unknown
    // words.
    const MediaType type = kind == u"image" ? MediaType::image
        : kind == u"video"                  ? MediaType::video
                                            : MediaType::file;
    return MessengerIntegrationsRules::getReadableSizeLimit(
        MessengerIntegrationsRules::fromString(integrationName), type);
}

bool Attachments::listsVideoLimit(const QString &integrationName)
{
    const MessengerIntegrations integration = MessengerIntegrationsRules::fromString(integrationName);
    return integration == MessengerIntegrations::viber || integration == MessengerIntegrations::sms
        || integration == MessengerIntegrations::unknown;
}

QList<AttachmentFileValue> Attachments::fromPickedUrls(const QList<QUrl> &urls)
{
    QList<AttachmentFileValue> files;
    for (const QUrl &url : urls) {
        // Remote addresses, folders and files that no longer exist are skipped without a message,
        // so the result can be shorter than `urls` or empty.
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (!info.isFile())
            continue;
        files.append(AttachmentFileValue(PickedFile(info.absoluteFilePath(), info.fileName(), info.size())));
    }
    return files;
}

AttachmentCheckValue Attachments::check(const QList<AttachmentFileValue> &chosen,
    const QList<AttachmentFileValue> &added, const QString &integrationName)
{
    // The rules work on copies, so the lists passed in stay as they are and the view has to take
    // the new list from the returned `files`.
    const AttachmentCheck result = AttachmentRules::check(AttachmentFileValue::unwrap(chosen),
        AttachmentFileValue::unwrap(added), MessengerIntegrationsRules::fromString(integrationName));
    return { AttachmentFileValue::wrap(result.files), result.fileSizeExceeded, result.alerts };
}

} // namespace qv
