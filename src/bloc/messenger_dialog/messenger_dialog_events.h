/*
 * Gives each thing that can happen in a dialogue chat its own small struct, so that a handler can
 * be chosen by type alone. The structs only carry data; an empty one says all it has to say by its
 * type. Optional members keep "not given" apart from a given but empty value, and the members with
 * a written default start at false or -1.
 */
#pragma once

// What one dialogue chat's controller hears: the chat page's actions, its own loading steps
// and the event channels' news for this dialogue.

#include "models/crm/crm_entity.h"
#include "models/messenger/media_values.h"
#include "models/messenger/messenger_dialog.h"
#include "models/messenger/messenger_dialog_chat.h"
#include "models/messenger/messenger_wss_events.h"
#include "models/messenger/picked_file.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace qv {

struct MessengerDialogStartEvent
{ };
struct MessengerDialogLoadEvent
{
    bool isLoading = false;
    std::optional<QString> phone;
};
struct MessengerDialogUpdate
{ };
// A default-built event has an empty callback, and calling an empty std::function throws
// std::bad_function_call, so it has to be set or tested before the call.
struct MessengerDialogLoadMoreEvent
{
    QString id;
    /// Called when the page is in, whatever happened.
    std::function<void()> completer;
};
struct MessengerDialogOnDefferedDoneEvent
{
    MessengerDialogChat chat;
};
struct MessengerDialogChatServiceEvent
{ };
struct MessengerDialogMediaUploadedEvent
{
    MessengerWSSMediaUploaded uploaded;
};
struct MessengerDialogNewMessageEvent
{
    MessengerWSSDialogChat chat;
};
struct MessengerDialogCrmDataEvent
{
    QList<CRMEntity> entities;
    std::optional<QString> clientName;
};
struct MessengerDialogUpdateCrmDataEvent
{
    MessengerDialogChat chat;
    std::optional<QString> phone;
};
struct MessengerDialogSendTextMessageEvent
{
    QString text;
};
struct MessengerDialogSendMediaMessageEvent
{
    QList<PickedFile> files;
};
struct MessengerDialogRequestPhoneNumberEvent
{
    QString text;
};
struct MessengerDialogCreateEntityInCRMEvent
{
    MessengerDialog dialog;
    QString phone;
};
struct MessengerDialogRequestContactDetailsEvent
{ };
struct MessengerDialogDownloadFileEvent
{
    MessengerDialogMedia media;
};
struct MessengerDialogCancelDownloadEvent
{
    MessengerDialogMedia media;
};
struct MessengerDialogCancelUploadEvent
{ };
struct MessengerDialogFilesAddedEvent
{
    QList<PickedFile> files;
    std::optional<AttachmentsType> attachmentsType;
};
struct MessengerDialogMediaPopupClosedEvent
{ };
struct MessengerDialogFileRemovedEvent
{
    // -1 is no list position, so an event built without an index cannot pass for the first file,
    // which is 0.
    int index = -1;
};
struct MessengerDialogEnableCellularDownloadEvent
{ };
struct MessengerDialogLoadTemplatesEvent
{ };
struct MessengerDialogUseTemplatesEvent
{
    bool isUsingTemplates = false;
};

} // namespace qv
