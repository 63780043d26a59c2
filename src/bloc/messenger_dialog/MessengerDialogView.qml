import QtQuick
import QtQuick.Controls
import Telvano.Ui
import Telvano.Voip
import Telvano.Volubio
import Telvano.MessengerDialog
import Telvano.ContactPageClientAction

// The page of one messenger dialogue: the client's name and phone in an app bar that grows
// a strip for contact requests, CRM records or sending the client to the CRM; the
// conversation with its input line; attachments through the attach sheet, the file dialog or
// a drop on the conversation, reviewed in the preview popup; response templates; and the
// dialogue's actions (call, mini-CRM card, visitor panel, CRM, transfer, end).
Page {
    id: root

    objectName: "messengerDialogView"

    required property MessengerDialogChatBloc messengerDialogChatBloc
    // What the dialogue list opened the page with.
    property string dialogId
    property string phone
    property string integrationName
    property string dialogName
    property string googleClientId
    property string userName
    // The agent's CRM settings, read by the route from the signed-in user (all off without one).
    required property DialogCrmSettings dialogCrmSettings
    property bool crmIntegrationExists: root.dialogCrmSettings !== null && root.dialogCrmSettings.crmIntegrationExists
    property bool crmIntegrationEnabled: root.dialogCrmSettings !== null && root.dialogCrmSettings.crmIntegrationEnabled
    property bool disableRequestContactsDataToCRM: root.dialogCrmSettings !== null && root.dialogCrmSettings.disableRequestContactsDataToCRM
    // Handed over with the arguments when the opener has them: the app's navigator (closing
    // the page, opening the call and contact pages) and the telephony controller (calling).
    property AppNavigator navigator
    property VoIPBloc voipBloc

    readonly property messengerDialogState chatState: root.messengerDialogChatBloc.state
    readonly property bool loaded: root.chatState.status === MessengerDialogState.Loaded
    property bool crmPanelOn: false
    property bool mediaPopupOpen: false

    readonly property string clientName: {
        if (root.loaded && adapter.miniCrmClientId >= 0 && !root.crmIntegrationExists)
            return adapter.miniCrmClientName;
        if (root.loaded && adapter.fio.length > 0)
            return adapter.fio;
        return root.dialogName.length > 0 ? root.dialogName : root.chatState.clientName;
    }
    readonly property int strip: root.loaded ? ChatHeader.strip(root.chatState.hasCrmEntities, root.crmPanelOn, root.chatState.isSuccessRequestContactDetails, adapter.needIntroduce, adapter.fio, root.chatState.phone, root.integrationName, root.disableRequestContactsDataToCRM, root.crmIntegrationEnabled) : ChatHeaderStrip.None

    // The page's own results: the dialogue list acts on them when the page is closed.
    signal closeDialogRequested
    signal actionChosen(int value)

    function sendText(text: string) {
        root.messengerDialogChatBloc.sendText(text);
    }

    // After the state change that made the page loaded, not inside it.
    onLoadedChanged: {
        if (root.loaded && templatesLoader.item !== null && (templatesLoader.item as Popup).opened)
            templatesOnLoad.start();
    }
    Timer {
        id: templatesOnLoad
        interval: 0
        onTriggered: root.messengerDialogChatBloc.loadTemplates()
    }

    function onAttachSource(source: int) {
        if (source === 2) {
            root.messengerDialogChatBloc.loadTemplates();
            templatesLoader.active = true;
            (templatesLoader.item as Popup).open();
        } else {
            pickerLoader.active = true;
            (pickerLoader.item as AttachmentPicker).open();
        }
    }

    // The sheets, the file dialog, the preview and the confirmation are made at their first
    // use: a chat that is only read never needs them, and each cost the page's first frame.
    function openAttachSheet() {
        attachSheetLoader.active = true;
        (attachSheetLoader.item as Popup).open();
    }

    function openPreview() {
        previewLoader.active = true;
        (previewLoader.item as Popup).open();
    }

    function confirmClose() {
        confirmLoader.active = true;
        // Cast to its own type: the style's Dialog is not the style's Popup, so "as Popup"
        // gives null for it.
        (confirmLoader.item as DialogCloseConfirm).open();
    }

    function tapMedia(messageId: string, index: int) {
        if (adapter.tapMedia(messageId, index))
            return;
        SnackBars.alert(root, Translations.format(qsTr("Failed to open file {name}"), {
                    "name": adapter.mediaFileName(messageId, index)
                }));
        root.messengerDialogChatBloc.reload();
    }

    function chooseAction(value: int) {
        const phone = root.chatState.phone;
        if (value === 5) {
            adapter.createEntityInCrm(root.userName, root.googleClientId);
        } else if (value === 4 && root.voipBloc && root.navigator) {
            // Five calls are the most the line holds: a sixth is refused before anything dials.
            if (!TileActions.mayCall(root, root.voipBloc.state.callsCount))
                return;
            root.voipBloc.callNumber(phone, "");
            root.navigator.push(RouteNames.call, {
                "phone": phone
            });
        } else if (value === 6 && root.navigator) {
            transferOpener.open({
                "dialogId": root.dialogId,
                "phone": phone
            });
        } else if (value === 3 && root.visible) {
            clientCard.editContact(adapter.miniCrmClientId, phone);
        } else if (value === 1 && root.visible) {
            clientCard.createContact(phone, root.clientName, root.googleClientId);
        } else if (value === 2) {
            clientCard.addToExisting(phone);
        } else if (value === 0) {
            clientCard.showCallerInfo(root.googleClientId, phone);
        }
        root.actionChosen(value);
    }

    function closeDialog() {
        root.closeDialogRequested();
        if (root.navigator)
            root.navigator.pop({
                "action": "closeDialog"
            });
    }

    background: Rectangle {
        color: "white"
    }

    // The client's mini-CRM card and the caller information page, opened as the call page
    // opens them; a card saved from here reads the dialogue again.
    ClientCardActions {
        id: clientCard
        navigator: root.navigator
        callerBloc: root.messengerDialogChatBloc
        crmIntegrationExists: root.crmIntegrationExists
        onSaved: root.messengerDialogChatBloc.reload()
    }

    // "Transfer dialog": the contact book's transfer sheet picks the colleague and the
    // message; the page then closes and the dialogue list hands the dialogue over.
    RouteOpener {
        id: transferOpener
        navigator: root.navigator
        kind: RouteOpener.Sheet
        name: RouteNames.contactBookTransferDialogSheet
        onClosed: result => {
            if (!result || !result.toManagerId || !root.navigator)
                return;
            root.navigator.pop({
                "action": "transferDialog",
                "toManagerId": result.toManagerId,
                "message": result.message
            });
        }
    }

    DialogChatAdapter {
        id: adapter
        bloc: root.messengerDialogChatBloc
        integrationName: root.integrationName
    }

    ChatMessageListModel {
        id: messages
        messages: root.chatState.chatMessages
        currentUserId: adapter.currentUserId
    }

    Connections {
        target: root.messengerDialogChatBloc
        function onSnackBar(message: string, type: int) {
            if (type === MessengerDialogState.Info)
                SnackBars.info(root, message);
            else
                SnackBars.alert(root, message);
        }
        function onShowMediaPopup() {
            if (!root.mediaPopupOpen)
                root.openPreview();
        }
    }

    // The app bar makes its parts in its own context, so they cannot be bound components and
    // reach the page through the context, which the linter reads as unqualified.
    // qmllint disable unqualified
    header: DialogAppBar {
        isExpanded: root.strip !== ChatHeaderStrip.None
        leading: Component {
            ToolButton {
                objectName: "dialogBack"
                enabled: root.navigator !== null
                contentItem: MaterialIcon {
                    text: "\ue5c4" // arrow_back
                    size: 22
                    color: AppColors.nearBlack
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.navigator.pop()
            }
        }
        title: Component {
            DialogTitle {
                name: root.clientName
                phone: root.loaded ? root.chatState.phone : ""
            }
        }
        expandedChild: Component {
            ChatHeaderStripView {
                kind: root.strip
                entities: adapter.crmEntities
                onRequestContactDetails: root.messengerDialogChatBloc.requestContactDetails()
                onRequestPhoneNumber: message => root.messengerDialogChatBloc.requestPhoneNumber(message)
                onSendToCrm: adapter.createEntityInCrm(root.userName, root.googleClientId)
            }
        }
        // qmllint enable unqualified
        actions: [
            CrmButton {
                objectName: "crmButton"
                visible: root.loaded && root.crmIntegrationExists
                active: root.chatState.hasCrmEntities
                onClicked: root.crmPanelOn = !root.crmPanelOn
            },
            CloseDialogButton {
                objectName: "closeDialogButton"
                visible: root.loaded
                pressAction: () => root.confirmClose()
            },
            DialogActionsMenu {
                visible: root.loaded
                phone: root.chatState.phone
                websiteChatWithoutName: root.integrationName === "chat" && adapter.fio.length === 0
                hasMiniCrmCard: adapter.miniCrmClientId >= 0
                crmIntegrationExists: root.crmIntegrationExists
                crmIntegrationEnabled: root.crmIntegrationEnabled
                crmRequestsDisabled: root.disableRequestContactsDataToCRM
                onChosen: value => root.chooseAction(value)
            }
        ]
    }

    // The page shows at once: its bar, the input line and the conversation's frame with a
    // loading indicator; the rows follow when the controller has read the dialogue. The
    // whole chat takes dropped files on the channels that take attachments.
    AttachmentDropArea {
        objectName: "conversationDropArea"
        anchors.fill: parent
        visible: root.chatState.status !== MessengerDialogState.Error
        accepting: adapter.attachmentsAllowed
        onFilesDropped: files => {
            if (adapter.attachmentsAllowed)
                adapter.addFiles(files, -1);
        }

        ChatView {
            id: chatView
            anchors.fill: parent
            messageModel: messages
            attachEnabled: adapter.attachmentsAllowed
            mediaTappable: true
            canLoadOlder: adapter.canLoadOlder
            loadingOlder: adapter.loadingOlder
            // Until the dialogue is read the text waits in the input.
            sendAction: text => {
                if (!root.loaded)
                    return false;
                root.sendText(text);
                return true;
            }
            onAttachRequested: root.openAttachSheet()
            onLoadOlderRequested: adapter.loadOlder()
            onMediaTapped: (messageId, index) => root.tapMedia(messageId, index)
            onResendRequested: messageId => root.messengerDialogChatBloc.resend(messageId)
        }
        LoadingView {
            objectName: "dialogLoading"
            x: (parent.width - width) / 2
            y: (chatView.conversation.height - height) / 2
            visible: root.chatState.status === MessengerDialogState.Loading
        }
    }

    // Not bound components: the app bar's parts above cannot be, and a file binds all or none.
    // qmllint disable unqualified
    Loader {
        anchors.fill: parent
        active: root.chatState.status === MessengerDialogState.Error
        sourceComponent: ErrorPage {
            objectName: "dialogError"
            message: qsTr("An error occurred while retrieving data. Please reload your data using the button below.")
            reloadAction: () => root.messengerDialogChatBloc.reload()
        }
    }

    Loader {
        id: attachSheetLoader
        active: false
        sourceComponent: AttachSheet {
            parent: root
            onChosen: source => root.onAttachSource(source)
        }
    }

    Loader {
        id: pickerLoader
        active: false
        sourceComponent: AttachmentPicker {
            integrationName: root.integrationName
            onPicked: files => adapter.addFiles(files, 1)
        }
    }

    Loader {
        id: templatesLoader
        active: false
        sourceComponent: TemplatesSheet {
            parent: root
            response: adapter.templates
            // Opened while the dialogue is still read, the sheet waits for it (the templates
            // are asked for once it is there) instead of saying the project has none.
            loading: root.chatState.isLoadingTemplates || !root.loaded
            onChosen: text => {
                root.messengerDialogChatBloc.useTemplates(true);
                chatView.input.setText(chatView.input.text.length > 0 ? chatView.input.text + " " + text : text);
            }
        }
    }

    Loader {
        id: previewLoader
        active: false
        sourceComponent: AttachmentPreviewPopup {
            id: preview
            objectName: "attachmentPreview"
            parent: root
            files: adapter.files
            integrationName: root.integrationName
            fileSizeExceeded: adapter.fileSizeExceeded
            onOpened: root.mediaPopupOpen = true
            onClosed: root.mediaPopupOpen = false
            onAddFilesRequested: root.openAttachSheet()
            onFilesDropped: files => adapter.addFiles(files, -1)
            onRemoveRequested: index => root.messengerDialogChatBloc.removeFile(index)
            onSendRequested: {
                adapter.sendFiles();
                preview.close();
            }
            onCloseRequested: {
                root.messengerDialogChatBloc.closeMediaPopup();
                preview.close();
            }
        }
    }

    Loader {
        id: confirmLoader
        active: false
        sourceComponent: DialogCloseConfirm {
            parent: root
            onConfirmed: root.closeDialog()
        }
    }
    // qmllint enable unqualified
}
