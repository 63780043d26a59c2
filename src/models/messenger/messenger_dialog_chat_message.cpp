/*
 * Reads and writes chat messages and their timestamps, and translates the service's direction and
 * error values to enums and back. Reading settles the text only after the media, because a message
 * without text gets a placeholder only if it has no attachment list. Messages share one constant
 * record between copies, so a change goes through copyWith, which builds a new record. A
 * default-constructed message has no record and reads from a common empty one.
 */
#include "models/messenger/messenger_dialog_chat_message.h"

#include "models/json_reader_extension.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>

namespace qv {

namespace {

struct ErrorText
{
    const char *text;
    MessengerMessageError error;
};

// Both lookups scan this table from the top, so row order matters: two texts map to expiredUrl,
// and writing that error back gives the upper one, "Media already loaded or timed out". The
// unknown error has no row, so its text is empty.
constexpr ErrorText errorTexts[] = {
    { "Uploaded file is too big", MessengerMessageError::tooBigFile },
    { "Unsupported media extension error", MessengerMessageError::unsupportedFileExtension },
    { "Media already loaded or timed out", MessengerMessageError::expiredUrl },
    { "Media timed out", MessengerMessageError::expiredUrl },
    { "Error opening file", MessengerMessageError::cantOpen },
};

} // namespace

QString notTextMessagePlaceholder()
{
    return QCoreApplication::translate("qv", "This is not text message");
}

MessengerDialogChatMessageDirection readMessageDirection(const Json &value)
{
    // The type tests must come first, since get_ref throws on a value that is not a string. Null,
    // booleans and objects pass neither test and so count as fromClient.
    const bool fromManager = (value.is_string() && value.get_ref<const std::string &>() == "0")
        || (value.is_number() && jsonTextForm(value) == u"0");
    return fromManager ? MessengerDialogChatMessageDirection::fromManager
                       : MessengerDialogChatMessageDirection::fromClient;
}

int messageDirectionCode(MessengerDialogChatMessageDirection direction)
{
    return direction == MessengerDialogChatMessageDirection::fromManager ? 0 : 1;
}

MessengerMessageError messengerMessageErrorFromMessage(QStringView text)
{
    for (const auto &entry : errorTexts) {
        if (text == QLatin1String(entry.text))
            return entry.error;
    }
    return MessengerMessageError::unknown;
}

QString messengerMessageErrorMessage(MessengerMessageError error)
{
    for (const auto &entry : errorTexts) {
        if (entry.error == error)
            return QString::fromLatin1(entry.text);
    }
    return {};
}

MessengerDialogChatMessageTimestamp MessengerDialogChatMessageTimestamp::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("MessengerDialogChatMessageTimestamp"));
    return { r.requireString("date"), r.requireInt("timezone_type"), r.requireString("timezone") };
}

MessengerDialogChatMessageTimestamp MessengerDialogChatMessageTimestamp::now()
{
    // Milliseconds are always written; this clock has no finer resolution, so no
    // microseconds ever follow.
    const QDateTime local = QDateTime::currentDateTime();
    // The zzz part pads to three digits, so 7 ms is written as ".007".
    const QString date = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Integer division drops part hours: an offset of 7200 s gives 2, and 19800 s gives 5.
    return { date, local.offsetFromUtc() / 3600, local.timeZoneAbbreviation() };
}

Json MessengerDialogChatMessageTimestamp::toJson() const
{
    return Json {
        { "date", toStdString(m_date) },
        { "timezone_type", m_timezoneType },
        { "timezone", toStdString(m_timezone) },
    };
}

// The static record lives until the program ends, so references that the getters return for a
// message without its own record stay valid.
const MessengerDialogChatMessage::Fields &MessengerDialogChatMessage::emptyFields()
{
    static const Fields empty;
    return empty;
}

MessengerDialogChatMessage MessengerDialogChatMessage::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("MessengerDialogChatMessage"));
    Fields f;
    // Taking the text form lets numeric ids through as well as strings. A missing id becomes the
    // literal text "null", not an empty string.
    f.id = r.has("message_id") ? jsonTextForm(r.value("message_id")) : QStringLiteral("null");
    if (r.hasValue("media")) {
        const Json &list = r.requireArray("media");
        f.media = readJsonList<MessengerDialogMedia>(list, &MessengerDialogMedia::fromMap);
    }
    const Json &text = r.value("text");
    // What counts is whether a media list is present, not its length: with a present but empty
    // list the text stays empty. The placeholder is stored as the real text, so toJson writes it
    // out too.
    if (text.is_null() || (text.is_string() && text.get_ref<const std::string &>().empty()))
        f.text = f.media ? QString() : notTextMessagePlaceholder();
    else
        f.text = r.requireString("text");
    f.system = r.requireBool("system");
    f.autoClosed = r.optBool("auto_closed");
    f.timestamp = MessengerDialogChatMessageTimestamp::fromJson(r.requireObject("timestamp"));
    f.direction = readMessageDirection(r.value("direction"));
    if (const auto error = r.optNullableString("error"))
        f.error = messengerMessageErrorFromMessage(*error);
    f.dialogSessionId = r.optString("dialog_session_id");
    return MessengerDialogChatMessage(std::move(f));
}

// The text stays empty here, without the placeholder that fromJson would put in.
MessengerDialogChatMessage MessengerDialogChatMessage::templateMessage()
{
    Fields f;
    f.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    f.direction = MessengerDialogChatMessageDirection::fromManager;
    f.timestamp = MessengerDialogChatMessageTimestamp::now();
    return MessengerDialogChatMessage(std::move(f));
}

Json MessengerDialogChatMessage::toJson() const
{
    Json json {
        { "message_id", toStdString(m().id) },
        { "text", toStdString(m().text) },
        { "system", m().system },
        { "auto_closed", m().autoClosed },
        { "timestamp", m().timestamp.toJson() },
        { "direction", messageDirectionCode(m().direction) },
    };
    // The media and error keys are left out when absent, while a present but empty list is written
    // as an empty array.
    if (m().media) {
        Json list = Json::array();
        for (const auto &item : *m().media)
            list.push_back(item.toJson());
        json["media"] = std::move(list);
    }
    if (m().error)
        json["error"] = toStdString(messengerMessageErrorMessage(*m().error));
    json["dialog_session_id"] = toStdString(m().dialogSessionId);
    return json;
}

MessengerDialogChatMessage MessengerDialogChatMessage::copyWith(
    std::optional<std::optional<QList<MessengerDialogMedia>>> media, std::optional<QString> text) const
{
    Fields f = m();
    // The outer optional says whether media was given, the inner one is the new value. Passing
    // nullopt therefore keeps the old list; clearing it takes an outer optional that holds an
    // empty inner one.
    if (media)
        f.media = std::move(*media);
    if (text)
        f.text = std::move(*text);
    return MessengerDialogChatMessage(std::move(f));
}

// The fields are listed by hand, so a field added to Fields takes no part in equality until it is
// added here. An absent error gives "" and the unknown error gives "unknown", so those two differ.
bool MessengerDialogChatMessage::operator==(const MessengerDialogChatMessage &other) const
{
    const auto errorText = [](const std::optional<MessengerMessageError> &error) {
        return error ? enumName(*error) : QString();
    };
    return m().id == other.m().id && m().text == other.m().text && m().system == other.m().system
        && m().autoClosed == other.m().autoClosed && m().timestamp == other.m().timestamp
        && m().direction == other.m().direction
        && m().media.value_or(QList<MessengerDialogMedia>())
        == other.m().media.value_or(QList<MessengerDialogMedia>())
        && errorText(m().error) == errorText(other.m().error);
}

} // namespace qv
