/*
 * Decides what a dialogue's header shows and supplies its texts. The functions keep no state:
 * strip() turns the flags and client data of a dialogue into one strip kind, while the phone and
 * language functions hand their work to TransformerHelper and RequestPhoneNumberOptions.
 * entities() builds the records whose label() gives the translated type name.
 */
#include "volubio/header/chat_header.h"

#include "models/messenger/request_phone_number_options.h"
#include "services/helpers/transformer_helper.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

namespace qv {

QString CrmEntityItem::label() const
{
    switch (type) {
    case CRMEntityType::lead:
        return QCoreApplication::translate("qv", "Lead");
    case CRMEntityType::deal:
        return QCoreApplication::translate("qv", "Deal");
    case CRMEntityType::contact:
        return QCoreApplication::translate("qv", "Contact");
    }
    return {};
}

ChatHeaderStrip::Kind ChatHeader::strip(bool hasCrmEntities, bool showCrmEntities,
    bool contactDetailsRequested, bool needIntroduce, const QString &clientName, const QString &phone,
    const QString &integrationName, bool crmRequestsDisabled, bool crmIntegrationEnabled)
{
    using Kind = ChatHeaderStrip::Kind;
    if (hasCrmEntities && showCrmEntities)
        return Kind::crmEntities;
    if (!contactDetailsRequested && needIntroduce && clientName.isEmpty() && phone.isEmpty())
        return Kind::requestContacts;
    // A client with a name but no phone gets past the check above and lands here, unless the
    // channel is "chat".
    if (integrationName != u"chat" && phone.isEmpty())
        return Kind::requestPhone;
    if (!crmRequestsDisabled && crmIntegrationEnabled && !phone.isEmpty())
        return Kind::sendToCrm;
    return Kind::none;
}

QString ChatHeader::displayPhone(const QString &phone)
{
    return TransformerHelper::prettyDirectionTransformer(phone);
}

QString ChatHeader::copiedPhone(const QString &phone)
{
    return TransformerHelper::clearedPhoneNumber(phone);
}

void ChatHeader::copyToClipboard(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

QStringList ChatHeader::phoneRequestLanguages()
{
    return RequestPhoneNumberOptions::options();
}

QString ChatHeader::phoneRequestMessage(const QString &language)
{
    // A language refused with std::invalid_argument gives an empty text instead of an exception
    // reaching the QML caller.
    try {
        return RequestPhoneNumberOptions::getMessage(language);
    } catch (const std::invalid_argument &) {
        return {};
    }
}

QList<CrmEntityItem> ChatHeader::entities(const QStringList &typesAndLinks)
{
    QList<CrmEntityItem> result;
    // Steps by pairs; a type left without a link at the end is dropped, so five strings give two
    // items.
    for (qsizetype i = 0; i + 1 < typesAndLinks.size(); i += 2) {
        const QString &type = typesAndLinks[i];
        CrmEntityItem item;
        // A type name other than "deal" and "contact", a misspelt one included, becomes a lead.
        item.type = type == u"deal" ? CRMEntityType::deal
            : type == u"contact"    ? CRMEntityType::contact
                                    : CRMEntityType::lead;
        item.url = typesAndLinks[i + 1];
        result.append(item);
    }
    return result;
}

} // namespace qv
