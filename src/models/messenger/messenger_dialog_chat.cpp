/*
 * Converts a dialogue's history answer to a value and back, and derives changed copies of it.
 * Reading fills a Fields record that the constructor takes over. Changes start from a copy of the
 * current record, so the object they are called on stays as it was. An attachment event rebuilds
 * the message list and passes it through copyWith, so its effect is seen only in the returned
 * chat.
 */
#include "models/messenger/messenger_dialog_chat.h"

#include "models/messenger/messenger_wss_events.h"

namespace qv {

MessengerDialogChat MessengerDialogChat::fromJson(const Json &json, const QString &dialogId)
{
    const JsonReader r(json, QStringLiteral("MessengerDialogChat"));
    Fields f;
    f.dialogId = dialogId;
    f.messages = readNonSystemMessages(r.requireArray("messages"));
    f.client = r.requireString("client");
    f.fio = r.requireString("fio");
    f.phone = r.requireString("phone");
    f.smsNumber = r.optNullableString("smsNumber");
    f.needIntroduce = r.requireBool("needIntroduce");
    f.isLastMessages = r.requireBool("isLastMessages");
    return MessengerDialogChat(std::move(f));
}

// The dialogId is not written, so reading this JSON back needs the id handed to fromJson again.
Json MessengerDialogChat::toJson() const
{
    Json messages = Json::array();
    for (const auto &message : m.messages)
        messages.push_back(message.toJson());
    Json json {
        { "messages", std::move(messages) },
        { "client", toStdString(m.client) },
        { "fio", toStdString(m.fio) },
        { "phone", toStdString(m.phone) },
    };
    json["smsNumber"] = optionalText(m.smsNumber);
    json["needIntroduce"] = m.needIntroduce;
    json["isLastMessages"] = m.isLastMessages;
    return json;
}

MessengerDialogChat MessengerDialogChat::copyWith(std::optional<QString> fio,
    std::optional<bool> isLastMessages, std::optional<QList<MessengerDialogChatMessage>> messages,
    std::optional<QString> phone) const
{
    Fields f = m;
    if (fio)
        f.fio = std::move(*fio);
    if (isLastMessages)
        f.isLastMessages = *isLastMessages;
    if (messages)
        f.messages = std::move(*messages);
    if (phone)
        f.phone = std::move(*phone);
    return MessengerDialogChat(std::move(f));
}

DialogUpdateResult MessengerDialogChat::updateMessageMediaIfNeeded(const MessengerDialogMedia &media) const
{
    QList<MessengerDialogChatMessage> messages;
    messages.reserve(m.messages.size());
    std::optional<MessengerDialogChatMessage> updated;
    for (const auto &message : m.messages) {
        if (!message.media()) {
            messages.append(message);
            continue;
        }
        // The list is edited as a copy because the message gives only const access. If attachment
        // "a" has status 0, an event for "a" with status 1 replaces it; a second such event then
        // finds status 1 and changes nothing.
        QList<MessengerDialogMedia> list = *message.media();
        bool replaced = false;
        for (auto &item : list) {
            // An attachment already uploaded is final: a repeated event changes nothing.
            if (item.id() == media.id() && item.status() != 1) {
                item = media;
                replaced = true;
            }
        }
        MessengerDialogChatMessage rebuilt = message.copyWith(std::optional(std::move(list)));
        if (replaced)
            updated = rebuilt;
        messages.append(std::move(rebuilt));
    }
    // Empty braces keep fio and isLastMessages. When no attachment matched, the chat equals the
    // old one and the second value is empty.
    return { copyWith({}, {}, std::move(messages)), std::move(updated) };
}

} // namespace qv
