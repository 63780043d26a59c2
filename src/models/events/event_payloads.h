#pragma once

#include "models/app_status.h"
#include "models/json.h"
#include "models/messenger/messenger_wss_events.h"

#include <QString>

#include <optional>
#include <tuple>

namespace qv {

/// What a payload reader gives: the arguments of the event's callback, in its order, or
/// nothing when the event is to be passed over without a word.
template<class... A> using EventArguments = std::optional<std::tuple<A...>>;

/// The frame's "text" object; throws JsonReadError when it is missing or not an object.
const Json &eventTextObject(const Json &frame);

/*
 * The readers of the event channels' payloads, one for each shape of frame. Each has
 * `static EventArguments<...> decode(const Json &frame)`, taking the whole frame (an object)
 * and throwing JsonReadError when a value it needs is missing or of another type.
 * "text.x" below is the key x of the frame's "text" object; a bare key is one of the frame.
 */

/// Nothing is read.
struct NoPayload
{
    static EventArguments<> decode(const Json &frame);
};

/// text.dialog_id, text.isAutoClosedByTimeout
struct DialogClosedPayload
{
    static EventArguments<QString, bool> decode(const Json &frame);
};

/// text.to, text.from
struct OutboundCallPayload
{
    static EventArguments<QString, QString> decode(const Json &frame);
};

/// text.data.clientId
struct LivePayload
{
    static EventArguments<QString> decode(const Json &frame);
};

/// text.caller and the whole text object
struct CrmDataPayload
{
    static EventArguments<QString, Json> decode(const Json &frame);
};

/// text.originClid, text.caller, text.to, text.clientId (absent or null: none)
struct TransferCallPayload
{
    static EventArguments<QString, QString, QString, std::optional<QString>> decode(const Json &frame);
};

/// sipname, status, changeStatusInitiator and customStatusId, all loose: without a SIP name, a
/// status or a known initiator the event is passed over; the custom status id is an integer,
/// a decimal text, or none.
struct StatusChangedPayload
{
    static EventArguments<QString, QString, ChangeStatusInitiator, std::optional<qint64>> decode(
        const Json &frame);
};

/// text.dialog_id, text.phone
struct ReceivedPhoneNumberPayload
{
    static EventArguments<QString, QString> decode(const Json &frame);
};

/// text.dialogId, text.clientPhoneNumber (absent or null: none)
struct ReceivedClientDataPayload
{
    static EventArguments<QString, std::optional<QString>> decode(const Json &frame);
};

/// text.from_manager_fio
struct DialogTransferPayload
{
    static EventArguments<QString> decode(const Json &frame);
};

/// text.dialog_id
struct DialogIdPayload
{
    static EventArguments<QString> decode(const Json &frame);
};

/// sipname
struct SipNamePayload
{
    static EventArguments<QString> decode(const Json &frame);
};

/// The whole frame, for listeners that read it themselves.
struct WholeFramePayload
{
    static EventArguments<Json> decode(const Json &frame);
};

/// A record read by T::fromJson from the text object.
template<class T> struct TextRecordPayload
{
    static EventArguments<T> decode(const Json &frame)
    {
        return std::tuple<T>(T::fromJson(eventTextObject(frame)));
    }
};

/// A record read by T::fromJson from the whole frame.
template<class T> struct FrameRecordPayload
{
    static EventArguments<T> decode(const Json &frame) { return std::tuple<T>(T::fromJson(frame)); }
};

} // namespace qv
