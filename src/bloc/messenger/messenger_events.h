#pragma once

// What the dialogue list's controller hears: the messenger tab's actions, its own late cache
// refreshes and the event-channel news that the main page's controller forwards.

#include "models/messenger/messenger_dialog.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

/// Reads the list; news from the event channels carries both the list and the count.
struct MessengerLoadEvent
{
    std::optional<QList<MessengerDialog>> openedDialogs;
    std::optional<int> dialogsWithoutManager;
    bool carriesNews() const { return openedDialogs && dialogsWithoutManager; }
};
struct MessengerGetFreeDialogEvent
{ };
struct MessengerOpenDialogChatEvent
{
    QString dialogId;
};
struct MessengerRemoveDialogHandlerEvent
{
    QString dialogId;
    bool success = false;
};
struct MessengerTransferDialogEvent
{
    QString dialogId;
    QString toManagerId;
    QString message;
};
struct MessengerCloseDialogEvent
{
    QString dialogId;
};
struct MessengerNoVeskIdEvent
{
    qint64 projectId = 0;
};
struct MessengerOpenDialogFromDeepLinkEvent
{
    QString projectId;
    QString dialogId;
};
struct MessengerCreateDialogFromDeepLinkWithTextEvent
{
    QString dialogId;
    QString externalClientId;
    QString text;
};
struct MessengerDeferredUpdateDialogsWithoutManager
{
    int dialogsWithoutManager = 0;
};
struct MessengerDeferredUpdateOpenedDialogs
{
    QList<MessengerDialog> openedDialogs;
};
struct MessengerExitDialogChatEvent
{ };
struct MessengerUpdateDialogsWithoutManagerEvent
{
    int dialogsWithoutManager = 0;
};
struct MessengerGetFreeDialogWSSEvent
{
    QList<MessengerDialog> openedDialogs;
    int dialogsWithoutManager = 0;
};
struct MessengerCloseDialogWSSEvent
{
    QList<MessengerDialog> openedDialogs;
    int dialogsWithoutManager = 0;
};
struct MessengerDialogAutoClosedWSSEvent
{
    QList<MessengerDialog> openedDialogs;
    QString dialogId;
};
struct MessengerChatMessageWSSEvent
{
    QList<MessengerDialog> openedDialogs;
    int dialogsWithoutManager = 0;
};
struct MessengerDialogCounterClearedWSSEvent
{
    QString dialogId;
};

} // namespace qv
