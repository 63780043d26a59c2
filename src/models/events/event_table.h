#pragma once

#include "models/events/event_payloads.h"

/*
 * The events of the two event channels, declared once:
 *
 *   X(callback, "event name", payload reader, (callback parameters))
 *
 * From this table come the callbacks of EventsListener, the overridable hooks of
 * AbstractEventsBloc (same names, same parameters, doing nothing by default) and the dispatch
 * of a frame by its event name (BaseEventsDataProvider). The reader's decode() must give
 * exactly the callback's parameters; the dispatch checks that when it is compiled.
 *
 * Adding an event is one row here, and a reader in event_payloads.h when none of those there
 * fits. Rows keep the listener's order of callbacks. Event names are exact and case-sensitive.
 */
// clang-format off
#define QV_SERVER_EVENTS(X)                                                                                  \
    X(onNewDialogEvent, "new_dialog_vesk", NoPayload, ())                                                    \
    X(onDialogTakenEvent, "dialog_taken_vesk", NoPayload, ())                                                \
    X(onDialogClosedEvent, "dialog_closed_vesk", DialogClosedPayload,                                        \
        (QString /*dialogId*/, bool /*isAutoClosedByTimeout*/))                                              \
    X(onOutBoundCallEvent, "outboundCall", OutboundCallPayload, (QString /*to*/, QString /*from*/))          \
    X(onLiveEvent, "live", LivePayload, (QString /*clientId*/))                                              \
    X(onCrmData, "crmData", CrmDataPayload, (QString /*caller*/, Json /*data*/))                             \
    X(onTransferCall, "transferCall", TransferCallPayload,                                                   \
        (QString /*originClid*/, QString /*caller*/, QString /*to*/, std::optional<QString> /*clientId*/))   \
    X(onContactsSyncedMiniCrm, "contactsSyncedMiniCrm", NoPayload, ())                                       \
    X(onAutoDndNotification, "autoDndNotification", NoPayload, ())                                           \
    X(onStatusChanged, "statusChanged", StatusChangedPayload,                                                \
        (QString /*sipName*/, QString /*status*/, ChangeStatusInitiator /*initiator*/,                       \
            std::optional<qint64> /*customStatusId*/))                                                       \
    X(onChatMessage, "message_from_vesk", TextRecordPayload<MessengerWSSDialogChat>,                         \
        (MessengerWSSDialogChat /*chat*/))                                                                   \
    X(onChatMediaMessageError, "message_media_download_fail", FrameRecordPayload<MessengerWSSMediaError>,    \
        (MessengerWSSMediaError /*error*/))                                                                  \
    X(onChatMediaUploaded, "message_media_uploaded", FrameRecordPayload<MessengerWSSMediaUploaded>,          \
        (MessengerWSSMediaUploaded /*uploaded*/))                                                            \
    X(onReceivedPhoneNumber, "receivedPhoneNumber", ReceivedPhoneNumberPayload,                              \
        (QString /*dialogId*/, QString /*phone*/))                                                           \
    X(onReceivedClientData, "receivedClientData", ReceivedClientDataPayload,                                 \
        (QString /*dialogId*/, std::optional<QString> /*clientPhoneNumber*/))                                \
    X(onDialogTransferVesk, "dialog_transfer_vesk", DialogTransferPayload, (QString /*fromManagerFio*/))     \
    X(onDialogCounterCleared, "dialog_counter_cleared_vesk", DialogIdPayload, (QString /*dialogId*/))        \
    X(onStaffWasRemovedFromPowerDialer, "staffWasRemovedFromPowerDialer", SipNamePayload,                    \
        (QString /*sipName*/))                                                                               \
    X(onStaffWasAddedToPowerDialer, "staffWasAddedToPowerDialer", SipNamePayload, (QString /*sipName*/))     \
    X(onPowerDialerHasNewNumbers, "powerDialerHasNewNumbers", SipNamePayload, (QString /*sipName*/))         \
    X(onWrapUpTimeSettingsUpdated, "wrapup_time_settings_updated", WholeFramePayload, (Json /*frame*/))
// clang-format on

namespace qv {

#define QV_SERVER_EVENT_COUNT(callback, name, Payload, parameters) +1
/// How many events the table declares.
inline constexpr int serverEventCount = 0 QV_SERVER_EVENTS(QV_SERVER_EVENT_COUNT);
#undef QV_SERVER_EVENT_COUNT

} // namespace qv
