#pragma once

// What the dialogue list's controller hears: the messenger tab's actions, its own late cache
// refreshes and the event-channel news that the main page's controller forwards. A forwarded
// event names the main page's event it comes from (`From`) and how it is made of it (`from`):
// the controller's handler table registers it with `onRelayed`, which is the one list of what
// is forwarded.

#include "bloc/core/core_events.h"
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

    using From = CoreOpenDialogFromDeepLinkEvent;
    static MessengerOpenDialogFromDeepLinkEvent from(const From &e) { return { e.projectId, e.dialogId }; }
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

    using From = NewDialogNotificationWSSCoreEvent;
    static MessengerUpdateDialogsWithoutManagerEvent from(const From &e)
    {
        return { e.dialogsWithoutManager };
    }
};
struct MessengerGetFreeDialogWSSEvent
{
    QList<MessengerDialog> openedDialogs;
    int dialogsWithoutManager = 0;

    using From = DialogTakenNotificationWSSCoreEvent;
    static MessengerGetFreeDialogWSSEvent from(const From &e)
    {
        return { e.openedDialogs, e.dialogsWithoutManager };
    }
};
struct MessengerCloseDialogWSSEvent
{
    QList<MessengerDialog> openedDialogs;
    int dialogsWithoutManager = 0;

    using From = DialogClosedNotificationWSSCoreEvent;
    static MessengerCloseDialogWSSEvent from(const From &e)
    {
        return { e.openedDialogs, e.dialogsWithoutManager };
    }
};
struct MessengerDialogAutoClosedWSSEvent
{
    QList<MessengerDialog> openedDialogs;
    QString dialogId;

    using From = DialogAutoClosedNotificationWSSCoreEvent;
    static MessengerDialogAutoClosedWSSEvent from(const From &e) { return { e.openedDialogs, e.dialogId }; }
};
struct MessengerChatMessageWSSEvent
{
    QList<MessengerDialog> openedDialogs;
    int dialogsWithoutManager = 0;
    QString chatDialogId; ///< the dialogue the message came in
    bool fromClient = false; ///< written by the customer (not the agent's own message)

    using From = ChatMessageWSSCoreEvent;
    static MessengerChatMessageWSSEvent from(const From &e)
    {
        const QList<MessengerDialogChatMessage> &messages = e.update.lastMessages();
        const bool fromClient = !messages.isEmpty()
            && messages.last().direction() == MessengerDialogChatMessageDirection::fromClient;
        return { e.openedDialogs, e.dialogsWithoutManager, e.update.dialogId(), fromClient };
    }
};
/// A take ("Take a dialog") found no news of the taken dialogue within its bound.
struct MessengerTakeDialogTimedOutEvent
{
    quint64 take = 0; ///< which take
    bool answered = false; ///< the service had answered the take with a dialogue
};
struct MessengerDialogCounterClearedWSSEvent
{
    QString dialogId;

    using From = DialogCounterClearedWSSCoreEvent;
    static MessengerDialogCounterClearedWSSEvent from(const From &e) { return { e.dialogId }; }
};

} // namespace qv
