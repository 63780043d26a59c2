import QtQuick
import Telvano.Ui
import Telvano.Volubio
import Telvano.Messenger

// The messengers tab of the main page: the queue with "Take a dialog", the agent's open
// dialogues in three tabs, and the chat of a dialogue opened from the list or from a link.
// Everything it shows comes from the dialogue list's controller, which the main page's
// route provides and which outlives this view; the chat opens as a route above the page.
Item {
    id: root

    objectName: "messengerView"

    required property MessengerBloc messengerBloc
    required property AppNavigator navigator
    readonly property messengerState listState: root.messengerBloc.state
    readonly property int status: root.listState.status
    // The dialogue whose chat this view opened, while that chat is on the stack.
    property string chatDialogId

    // Asked for by "Transfer dialog" of a row: the contact book's transfer sheet picks the
    // colleague and the message, and the controller hands the dialogue over.
    signal transferDialogRequested(string dialogId, string phone)
    property string transferDialogId: ""

    // A link delivered again while its chat is open leaves that chat as it is.
    function openDialog(dialog: messengerDialogItem) {
        if (chatOpener.isOpen && root.chatDialogId === dialog.id)
            return;
        if (chatOpener.isOpen)
            chatOpener.close();
        root.messengerBloc.openDialogChat(dialog.id);
        root.chatDialogId = dialog.id;
        chatOpener.name = dialog.chatRoute;
        chatOpener.open(dialog.chatRouteArguments);
    }

    // "Close dialog" of a row asks first, as the chat page does.
    property string closingDialogId: ""
    function confirmClose(dialogId: string) {
        root.closingDialogId = dialogId;
        closeConfirmLoader.active = true;
        (closeConfirmLoader.item as DialogCloseConfirm).open();
    }

    onTransferDialogRequested: (dialogId, phone) => {
        if (transferOpener.isOpen)
            return;
        root.transferDialogId = dialogId;
        transferOpener.open({
            "dialogId": dialogId,
            "phone": phone
        });
    }

    // A failed load's alert, while the tab is in view.
    PresentedSnackBars {
        controller: root.messengerBloc
        host: root
        enabled: root.visible
    }

    RouteOpener {
        id: transferOpener
        navigator: root.navigator
        kind: RouteOpener.Sheet
        name: RouteNames.contactBookTransferDialogSheet
        // Dismissed without a colleague: nothing is sent.
        onClosed: result => {
            const dialogId = root.transferDialogId;
            root.transferDialogId = "";
            if (!result || !result.toManagerId)
                return;
            root.messengerBloc.chatClosed(dialogId, {
                "action": "transferDialog",
                "toManagerId": result.toManagerId,
                "message": result.message
            });
        }
    }

    RouteOpener {
        id: chatOpener
        navigator: root.navigator
        kind: RouteOpener.Page
        onClosed: result => {
            const dialogId = root.chatDialogId;
            root.chatDialogId = "";
            root.messengerBloc.chatClosed(dialogId, result);
        }
    }

    Connections {
        target: root.messengerBloc
        function onNotification(message: string, type: int) {
            if (type === MessengerState.Info)
                SnackBars.info(root, message);
            else
                SnackBars.alert(root, message, {});
        }
        function onDialogAutoClosed(message: string) {
            if (!chatOpener.isOpen)
                return;
            chatOpener.close();
            SnackBars.alert(root, message, {});
        }
        function onOpenDialogFromDeepLink(dialogId: string) {
            const dialog = root.messengerBloc.linkedDialog(dialogId);
            if (dialog.id.length > 0)
                root.openDialog(dialog);
        }
        function onDeepLinkProjectMismatch() {
            SnackBars.alert(root, qsTr("The link is intended for another project. Please log in to the correct account."), {});
        }
        function onShowDeepLinkTextInputDialog(dialogId: string, externalClientId: string) {
            firstMessage.ask(dialogId, externalClientId);
        }
    }

    LoadingView {
        objectName: "messengerLoading"
        anchors.centerIn: parent
        visible: root.status === MessengerState.Loading
    }

    ErrorPage {
        objectName: "messengerError"
        anchors.fill: parent
        visible: root.status === MessengerState.Error
        message: root.listState.message
        reloadAction: () => root.messengerBloc.load()
    }

    MessengerNoVeskIdView {
        anchors.fill: parent
        visible: root.status === MessengerState.NoVeskId
        messengerBloc: root.messengerBloc
    }

    MessengerLoadedView {
        anchors.fill: parent
        visible: root.status === MessengerState.Loaded
        listState: root.listState
        onTakeDialog: root.messengerBloc.getFreeDialog()
        onDialogTapped: dialog => root.openDialog(dialog)
        onCloseRequested: dialog => root.confirmClose(dialog.id)
        onTransferRequested: dialog => root.transferDialogRequested(dialog.id, dialog.phone)
    }

    DeepLinkTextInputDialog {
        id: firstMessage
        onAccepted: text => root.messengerBloc.createDialogFromDeepLinkWithText(firstMessage.dialogId, firstMessage.externalClientId, text)
    }

    // Made at its first use.
    Loader {
        id: closeConfirmLoader
        active: false
        // Not a bound component: Qt 6.4's Loader makes none; the linter then does not follow this
        // file's ids into it.
        // qmllint disable unqualified
        sourceComponent: DialogCloseConfirm {
            parent: root
            // "No" or a press outside closes it and nothing else.
            onConfirmed: {
                if (root.closingDialogId.length > 0)
                    root.messengerBloc.closeDialog(root.closingDialogId);
                root.closingDialogId = "";
            }
        }
        // qmllint enable unqualified
    }
}
