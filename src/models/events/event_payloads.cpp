/*
 * Turns event frames into the argument tuples of their callbacks. Most readers are strict: they
 * fetch the "text" object through eventTextObject, and a missing or mistyped required value
 * throws. StatusChangedPayload instead uses the loose helpers and answers an unusable frame with
 * an empty optional, so the caller must handle both outcomes.
 */
#include "models/events/event_payloads.h"

namespace qv {

namespace {

JsonReader reader(const Json &object)
{
    return JsonReader(object, QStringLiteral("event"));
}

QString requireText(const Json &object, const char *key)
{
    return reader(object).requireString(key);
}

// A missing key and a value that isn't text both give none, without throwing.
std::optional<QString> looseText(const Json &frame, const char *key)
{
    const auto it = frame.find(key);
    if (it == frame.end() || !it->is_string())
        return std::nullopt;
    return toQString(it->get<std::string>());
}

// Accepts 42 and "42" alike. A fraction, "4x", "" or a decimal text too large for 64 bits gives
// none.
std::optional<qint64> looseWholeNumber(const Json &frame, const char *key)
{
    const auto it = frame.find(key);
    if (it == frame.end())
        return std::nullopt;
    if (it->is_number_integer())
        return wholeNumberOf(*it);
    if (it->is_string()) {
        bool ok = false;
        const qint64 value = toQString(it->get<std::string>()).toLongLong(&ok);
        return ok ? std::optional<qint64>(value) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

// The result refers into the frame and is valid only while the frame lives and stays unchanged.
const Json &eventTextObject(const Json &frame)
{
    const auto it = frame.find("text");
    if (it == frame.end() || !it->is_object())
        throw JsonReadError(
            QStringLiteral("event"), QStringLiteral("text"), QStringLiteral("is not an object"));
    return *it;
}

EventArguments<> NoPayload::decode(const Json &)
{
    // The empty tuple must be spelled out: it is a present value, so the callback runs. Returning
    // {} would give an empty optional, which means the event is passed over.
    return std::tuple<>();
}

EventArguments<QString, bool> DialogClosedPayload::decode(const Json &frame)
{
    const Json &text = eventTextObject(frame);
    return std::tuple { requireText(text, "dialog_id"), reader(text).requireBool("isAutoClosedByTimeout") };
}

EventArguments<QString, QString> OutboundCallPayload::decode(const Json &frame)
{
    const Json &text = eventTextObject(frame);
    return std::tuple { requireText(text, "to"), requireText(text, "from") };
}

EventArguments<QString> LivePayload::decode(const Json &frame)
{
    // The client id sits one level deeper than in the other readers, so both "text" and its "data"
    // must be objects.
    return std::tuple { requireText(reader(eventTextObject(frame)).requireObject("data"), "clientId") };
}

EventArguments<QString, Json> CrmDataPayload::decode(const Json &frame)
{
    const Json &text = eventTextObject(frame);
    // The tuple holds its own copy of the text object, so the arguments don't depend on the
    // frame's lifetime.
    return std::tuple { requireText(text, "caller"), text };
}

EventArguments<QString, QString, QString, std::optional<QString>> TransferCallPayload::decode(
    const Json &frame)
{
    const Json &text = eventTextObject(frame);
    // Only the client id may be absent or null; the other three must be texts.
    return std::tuple { requireText(text, "originClid"), requireText(text, "caller"), requireText(text, "to"),
        reader(text).optNullableString("clientId") };
}

EventArguments<QString, QString, ChangeStatusInitiator, std::optional<qint64>> StatusChangedPayload::decode(
    const Json &frame)
{
    // These keys are read from the frame itself, not from "text".
    const auto sipName = looseText(frame, "sipname");
    const auto status = looseText(frame, "status");
    const auto initiatorText = looseText(frame, "changeStatusInitiator");
    const auto initiator = initiatorText ? changeStatusInitiatorFromText(*initiatorText) : std::nullopt;
    // The custom status id isn't tested here: an unreadable one such as "x" becomes none and the
    // event still goes through, while "12" is passed on as 12.
    if (!sipName || !status || !initiator)
        return std::nullopt;
    return std::tuple { *sipName, *status, *initiator, looseWholeNumber(frame, "customStatusId") };
}

EventArguments<QString, QString> ReceivedPhoneNumberPayload::decode(const Json &frame)
{
    const Json &text = eventTextObject(frame);
    return std::tuple { requireText(text, "dialog_id"), requireText(text, "phone") };
}

EventArguments<QString, std::optional<QString>> ReceivedClientDataPayload::decode(const Json &frame)
{
    const Json &text = eventTextObject(frame);
    // The key is "dialogId" here but "dialog_id" in the phone number, closing and counter events;
    // the spellings aren't interchangeable, as keys are matched exactly.
    return std::tuple { requireText(text, "dialogId"), reader(text).optNullableString("clientPhoneNumber") };
}

EventArguments<QString> DialogTransferPayload::decode(const Json &frame)
{
    return std::tuple { requireText(eventTextObject(frame), "from_manager_fio") };
}

EventArguments<QString> DialogIdPayload::decode(const Json &frame)
{
    return std::tuple { requireText(eventTextObject(frame), "dialog_id") };
}

EventArguments<QString> SipNamePayload::decode(const Json &frame)
{
    // Strict, unlike the same key in StatusChangedPayload: a frame without a SIP name throws.
    return std::tuple { requireText(frame, "sipname") };
}

EventArguments<Json> WholeFramePayload::decode(const Json &frame)
{
    return std::tuple { frame };
}

} // namespace qv
