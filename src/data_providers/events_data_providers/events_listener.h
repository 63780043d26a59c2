#pragma once

#include "models/app_status.h"
#include "models/json.h"
#include "models/messenger/messenger_wss_events.h"

#include <QString>

#include <functional>
#include <optional>

namespace qv {

/**
 * @brief One controller's callbacks for the 21 server events; each is optional.
 *
 * Registered with EventsRepository::addListener (by shared pointer: the pointer is the
 * listener's identity for removal). Callbacks run on the Qt thread and should only post
 * an event to their controller.
 */
struct EventsListener
{
    std::function<void()> onNewDialogEvent;
    std::function<void()> onDialogTakenEvent;
    std::function<void(QString dialogId, bool isAutoClosedByTimeout)> onDialogClosedEvent;
    std::function<void(QString to, QString from)> onOutBoundCallEvent;
    std::function<void(QString clientId)> onLiveEvent;
    std::function<void(QString caller, Json data)> onCrmData;
    std::function<void(QString originClid, QString caller, QString to, std::optional<QString> clientId)>
        onTransferCall;
    std::function<void()> onContactsSyncedMiniCrm;
    std::function<void()> onAutoDndNotification;
    std::function<void(QString sipName, QString status, ChangeStatusInitiator initiator,
        std::optional<qint64> customStatusId)>
        onStatusChanged;
    std::function<void(MessengerWSSDialogChat chat)> onChatMessage;
    std::function<void(MessengerWSSMediaError error)> onChatMediaMessageError;
    std::function<void(MessengerWSSMediaUploaded uploaded)> onChatMediaUploaded;
    std::function<void(QString dialogId, QString phone)> onReceivedPhoneNumber;
    std::function<void(QString dialogId, std::optional<QString> clientPhoneNumber)> onReceivedClientData;
    std::function<void(QString fromManagerFio)> onDialogTransferVesk;
    std::function<void(QString dialogId)> onDialogCounterCleared;
    std::function<void(QString sipName)> onStaffWasRemovedFromPowerDialer;
    std::function<void(QString sipName)> onStaffWasAddedToPowerDialer;
    std::function<void(QString sipName)> onPowerDialerHasNewNumbers;
    std::function<void(Json frame)> onWrapUpTimeSettingsUpdated;
};

} // namespace qv
