/*
 * Turns the JSON of three messenger channel events into value objects. Each fromJson wraps its
 * input in a JsonReader labelled with the class name and picks the fields out by key. The dialogue
 * event also passes its message array through readNonSystemMessages, which parses the items one by
 * one.
 */
#include "models/messenger/messenger_wss_events.h"

#include "services/helpers/uri_helper.h"

namespace qv {

QList<MessengerDialogChatMessage> readNonSystemMessages(const Json &list)
{
    QList<MessengerDialogChatMessage> out;
    out.reserve(qsizetype(list.size()));
    for (const Json &item : list) {
        MessengerDialogChatMessage message = MessengerDialogChatMessage::fromJson(item);
        // The flag is known only after parsing, so system messages go through fromJson as well
        // before they are dropped.
        if (!message.system())
            out.append(std::move(message));
    }
    return out;
}

MessengerWSSDialogChat MessengerWSSDialogChat::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("MessengerWSSDialogChat"));
    // The key "lastMessage" is singular but holds an array. The unread count is the one field here
    // read as optional.
    return { r.requireString("dialog_id"), readNonSystemMessages(r.requireArray("lastMessage")),
        r.requireString("client"), r.optInt("unread_count") };
}

MessengerWSSMediaUploaded MessengerWSSMediaUploaded::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("MessengerWSSMediaUploaded"));
    Fields f;
    f.id = r.requireString("id");
    f.dialogId = r.requireString("dialog_id");
    f.eventid = r.requireString("eventid");
    f.type = r.requireString("type");
    const JsonReader meta(r.requireObject("meta"), QStringLiteral("MessengerWSSMediaUploaded.meta"));
    // The name is URI-decoded before it is stored, whereas MessengerWSSMediaError keeps its
    // file_name as received.
    f.fileName = UriHelper::safeDecodeUri(meta.optString("file_name"));
    f.size = meta.requireInt("size");
    f.mimeType = meta.requireString("mime_type");
    f.thumbnail = meta.requireBool("thumbnail");
    return MessengerWSSMediaUploaded(std::move(f));
}

MessengerWSSMediaError MessengerWSSMediaError::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("MessengerWSSMediaError"));
    return { r.requireString("id"), r.requireString("dialog_id"), r.requireString("eventid"),
        r.requireString("type"), r.requireString("file_name") };
}

} // namespace qv
