/*
 * Converts dialogues, SMS integrations and SMS numbers to and from JSON, and works out a
 * dialogue's list title. Reading a dialogue also normalises it: an empty last message becomes a
 * placeholder and the time becomes local. The later methods work on those normalised fields.
 */
#include "models/messenger/messenger_dialog.h"

#include "models/messenger/message_time.h"
#include "services/helpers/transformer_helper.h"

namespace qv {

MessengerDialog MessengerDialog::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("MessengerDialog"));
    Fields f;
    f.id = r.requireString("id");
    f.externalChatId = r.requireString("external_chat_id");
    f.userName = r.requireString("userName");
    f.integrationName = r.requireString("integrationName");
    f.googleClientId = r.requireString("googleClientId");
    f.fio = r.requireString("fio");
    f.phone = r.requireString("phone");
    f.lastMessage = r.optString("lastMessage");
    // The placeholder is stored like a real text, so toJson writes it out and the empty original
    // is not restored.
    if (f.lastMessage.isEmpty())
        f.lastMessage = notTextMessagePlaceholder();
    f.lastMessageMediaType = r.optNullableString("lastMessageMediaType");
    f.direction = readMessageDirection(r.value("direction"));
    f.transferredByFio = r.optNullableString("transferredByFio");
    // A null time leaves lastMessageTime none, which toJson writes as null again.
    if (const auto seconds = r.optNullableInt("lastMessageTime")) {
        // Checked while still in UTC, so that only a valid moment reaches localTimeOf.
        const QDateTime time = QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
        if (!time.isValid())
            r.fail("lastMessageTime", QStringLiteral("is out of range"));
        // Only the wall-clock form changes, not the moment: 0 at an offset of +02:00 shows 02:00
        // on 1970-01-01, and toJson still writes 0.
        f.lastMessageTime = localTimeOf(time.toMSecsSinceEpoch());
    }
    f.unreadCount = r.optInt("unreadCount");
    return MessengerDialog(std::move(f));
}

Json MessengerDialog::toJson() const
{
    return Json {
        { "id", toStdString(m.id) },
        { "external_chat_id", toStdString(m.externalChatId) },
        { "userName", toStdString(m.userName) },
        { "integrationName", toStdString(m.integrationName) },
        { "googleClientId", toStdString(m.googleClientId) },
        { "fio", toStdString(m.fio) },
        { "phone", toStdString(m.phone) },
        { "lastMessage", toStdString(m.lastMessage) },
        { "lastMessageMediaType", optionalText(m.lastMessageMediaType) },
        { "direction", messageDirectionCode(m.direction) },
        { "transferredByFio", optionalText(m.transferredByFio) },
        { "lastMessageTime", m.lastMessageTime ? Json(m.lastMessageTime->toSecsSinceEpoch()) : Json() },
        { "unreadCount", m.unreadCount },
    };
}

MessengerDialog MessengerDialog::copyWith(qint64 unreadCount) const
{
    // Copies the fields as they are, without reading JSON again; this dialogue keeps its old
    // count.
    Fields f = m;
    f.unreadCount = unreadCount;
    return MessengerDialog(std::move(f));
}

MessengerIntegrations MessengerDialog::integration() const
{
    return MessengerIntegrationsRules::fromString(m.integrationName);
}

bool MessengerDialog::isSmsMessengerDialog() const
{
    return isSmsServiceName(m.integrationName);
}

// The order of the tests decides the title. SMS comes first, so its phone number wins even when
// fio is filled.
QString MessengerDialog::dialogName() const
{
    if (isSmsMessengerDialog())
        return TransformerHelper::prettyDirectionTransformer(m.phone);
    if (isChat() && !m.fio.isEmpty())
        return m.fio;
    // A chat that gets here has an empty fio. With userName "Unknown User" it takes the fixed
    // title; the same names under another integration give "Unknown User" from the last line.
    if (isChat() && m.userName == u"Unknown User")
        return QStringLiteral("Quorvanta Chat");
    return m.fio.isEmpty() ? m.userName : m.fio;
}

SMSMessengerIntegration SMSMessengerIntegration::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("SMSMessengerIntegration"));
    return { r.requireString("integrationName"), r.requireString("botName") };
}

Json SMSMessengerIntegration::toJson() const
{
    return Json { { "integrationName", toStdString(m_integrationName) },
        { "botName", toStdString(m_botName) } };
}

SMSMessengerNumber SMSMessengerNumber::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("SMSMessengerNumber"));
    // The provider's key is "integration" here but "integrationName" in SMSMessengerIntegration.
    return { r.requireString("n_alias"), r.requireString("integration"), r.requireBool("is_own_number"),
        r.requireBool("is_free_number") };
}

Json SMSMessengerNumber::toJson() const
{
    return Json {
        { "n_alias", toStdString(m_nAlias) },
        { "integration", toStdString(m_integration) },
        { "is_own_number", m_isOwnNumber },
        { "is_free_number", m_isFreeNumber },
    };
}

} // namespace qv
