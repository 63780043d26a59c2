pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Core
import Telvano.Voip
import Telvano.Volubio
import Telvano.MessengerDialog
import Telvano.SmsMessengerDialogChat

// The SMS chat with one phone number: the number's open SMS dialogue (older messages load
// when the list reaches its top), the input with the characters and segments the text takes,
// the chooser of the sending number when a dialogue has to be started, and the actions on the
// number (call, contact, visitor insight) and on the dialogue (transfer to a colleague, close).
// The page closes with what the dialogue list does next: { action: "closeDialog" } or
// { action: "transferDialog", toManagerId, message }.
Page {
    id: root

    objectName: "smsMessengerDialogChatView"

    required property SMSMessengerDialogChatBloc smsMessengerDialogChatBloc
    required property VoIPBloc voipBloc
    required property AppNavigator navigator
    // The main page's contact book: the colleagues a dialogue is transferred to.
    // The opener's arguments: the number and, where known, its visitor client id. The
    // controller was made from the same ones.
    property string phone
    property string clientId
    // The same visitor id under the name the contact book and the history rows give it.
    property string googleClientId

    readonly property smsMessengerDialogChatState chatState: root.smsMessengerDialogChatBloc.state
    readonly property bool loaded: root.chatState.status === SMSMessengerDialogChatState.Loaded
    readonly property string number: root.smsMessengerDialogChatBloc.phone
    property bool showSmsNumber: false
    // The text the number chooser was opened for.
    property string pendingText

    // The chat view's send: into the open dialogue, from the only usable number, or through
    // the chooser of the sending number. True when the text was taken (the input empties).
    function submit(text: string): bool {
        // Through String(): Qt 6.4's qmllint now and then crashes on a method of a typed string.
        if (String(text).trim().length === 0)
            return false;
        // Read before sending: a send replaces the state at once (its progress).
        const route = root.chatState.sendRoute;
        if (route === SMSMessengerDialogChatState.ChooseNumber) {
            root.pendingText = text;
            chooser.open();
        } else {
            root.smsMessengerDialogChatBloc.send(text, "");
        }
        // Without a usable number nothing is sent: the text stays to be sent later.
        return route !== SMSMessengerDialogChatState.NoNumber;
    }

    function transferDialog() {
        if (!root.chatState.hasDialog || transferOpener.isOpen)
            return;
        transferOpener.open({
            "dialogId": root.chatState.dialogId,
            "phone": root.number
        });
    }

    // Five calls are the most the line holds: a sixth is refused here, before anything dials.
    function callNumber(number: string) {
        if (!TileActions.mayCall(root, root.voipBloc.state.callsCount))
            return;
        root.voipBloc.callNumber(number, "");
        root.navigator.push(RouteNames.call, {
            "number": number
        });
    }

    function sendFrom(number: string) {
        chooser.close();
        root.smsMessengerDialogChatBloc.send(root.pendingText, number);
        root.pendingText = "";
    }

    // A new error, and a loaded chat with no number to send from, are the controller's alerts.
    PresentedSnackBars {
        controller: root.smsMessengerDialogChatBloc
        host: root
    }

    Connections {
        target: root.smsMessengerDialogChatBloc
        function onSnackBar(message: string, type: int) {
            if (type === SMSMessengerDialogChatBloc.Info)
                SnackBars.info(root, message);
            else
                SnackBars.alert(root, message, {});
        }
    }

    // "Transfer dialog": the contact book's transfer sheet picks the colleague and the message;
    // the page then closes and the dialogue list hands the dialogue over. Dismissed, nothing.
    RouteOpener {
        id: transferOpener
        navigator: root.navigator
        kind: RouteOpener.Sheet
        name: RouteNames.contactBookTransferDialogSheet
        onClosed: result => {
            if (!result || !result.toManagerId)
                return;
            root.navigator.pop({
                    "action": "transferDialog",
                    "toManagerId": result.toManagerId,
                    "message": result.message
                });
        }
    }

    background: Rectangle {
        color: "white"
    }

    // The white bar: back, the client and the number, the actions; under it the strip with
    // the dialogue's sending number, which slides open while `showSmsNumber` is on.
    header: ToolBar {
        id: appBar
        readonly property bool stripOpen: root.showSmsNumber && root.loaded && root.chatState.smsNumber.length > 0
        property real stripHeight: appBar.stripOpen ? 28 : 0
        Behavior on stripHeight {
            NumberAnimation {
                duration: 300
            }
        }
        implicitHeight: 56 + appBar.stripHeight
        padding: 0
        background: Rectangle {
            color: "white"
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: "#FFEDEDED"
            }
        }
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                spacing: 0
                ToolButton {
                    objectName: "smsChatBack"
                    Accessible.name: qsTr("Back")
                    contentItem: MaterialIcon {
                        text: "\ue5c4" // arrow_back
                        size: 24
                        color: AppColors.black75
                    }
                    onClicked: root.navigator.pop()
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    PlainText {
                        objectName: "smsChatClientName"
                        Layout.fillWidth: true
                        // A long name elides instead of pushing the actions out of the bar.
                        Layout.preferredWidth: 1
                        Layout.leftMargin: 10
                        Layout.rightMargin: 10
                        visible: root.loaded && root.chatState.hasCrmClient && root.chatState.clientName.length > 0
                        text: root.chatState.clientName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: Styles.largeFontSize
                        font.weight: Font.Normal
                        color: AppColors.nearBlack
                        HoverHandler {
                            id: nameHover
                        }
                        // The client's name as it stands: markup in it stays text.
                        PlainToolTip {
                            objectName: "smsChatClientNameTip"
                            shown: nameHover.hovered
                            delay: 800
                            text: root.chatState.clientName
                        }
                    }
                    PlainText {
                        objectName: "smsChatPhone"
                        Layout.fillWidth: true
                        // A long name elides instead of pushing the actions out of the bar.
                        Layout.preferredWidth: 1
                        Layout.leftMargin: 10
                        Layout.rightMargin: 10
                        text: CoreViewRules.prettyNumber(root.number)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: Styles.mediumFontSize
                        color: root.loaded && root.chatState.hasCrmClient ? AppColors.black60 : AppColors.nearBlack
                        TapHandler {
                            onLongPressed: {
                                ChatHeader.copyToClipboard(ChatHeader.copiedPhone(root.number));
                                SnackBars.info(root, qsTr("Number copied to clipboard"));
                            }
                        }
                    }
                }
                ToolButton {
                    id: smsNumberButton
                    objectName: "smsNumberButton"
                    visible: root.loaded && root.chatState.smsNumber.length > 0
                    PlainToolTip {
                        shown: smsNumberButton.hovered
                        delay: 800
                        text: qsTr("Sent to")
                    }
                    contentItem: MaterialIcon {
                        text: "\ue0c9" // message
                        size: 20
                        color: AppColors.green
                    }
                    onClicked: root.showSmsNumber = !root.showSmsNumber
                }
                CloseDialogButton {
                    objectName: "closeDialogButton"
                    visible: root.loaded && root.chatState.hasDialog
                    pressAction: () => closeConfirm.open()
                }
                ToolButton {
                    objectName: "smsChatMenuButton"
                    visible: root.loaded
                    Accessible.name: qsTr("Actions")
                    contentItem: MaterialIcon {
                        text: "\ue5d3" // more_horiz
                        size: 24
                        color: AppColors.green
                    }
                    onClicked: actionsMenu.open()
                    Menu {
                        id: actionsMenu
                        objectName: "smsChatMenu"
                        // Under the button, aligned to its right edge.
                        x: parent.width - width
                        y: parent.height
                        SmsChatMenuItem {
                            objectName: "menuCall"
                            text: qsTr("Call")
                            glyph: "\ue0b0" // call
                            onTriggered: root.callNumber(root.number)
                        }
                        SmsChatMenuItem {
                            objectName: "menuEditContact"
                            shown: root.chatState.hasCrmClient && !root.chatState.crmIntegrationExists
                            text: qsTr("Edit contact")
                            glyph: "\ue3c9" // edit
                            onTriggered: root.smsMessengerDialogChatBloc.editContact()
                        }
                        SmsChatMenuItem {
                            objectName: "menuCreateContact"
                            shown: !root.chatState.hasCrmClient && !root.chatState.crmIntegrationExists
                            text: qsTr("Create contact")
                            glyph: "\ue7fe" // person_add
                            onTriggered: root.smsMessengerDialogChatBloc.createContact()
                        }
                        SmsChatMenuItem {
                            objectName: "menuAddToExisting"
                            shown: !root.chatState.hasCrmClient && !root.chatState.crmIntegrationExists
                            text: qsTr("Add to existing")
                            glyph: "\ue7f0" // group_add
                            onTriggered: root.smsMessengerDialogChatBloc.addToExisting()
                        }
                        SmsChatMenuItem {
                            objectName: "menuVisitorInsight"
                            enabled: root.chatState.hasDialog
                            text: root.chatState.hasDialog ? qsTr("Ostrel info") : qsTr("No ostrel info")
                            glyph: "\ue88e" // info
                            onTriggered: root.smsMessengerDialogChatBloc.showVisitorInsight()
                        }
                        SmsChatMenuItem {
                            objectName: "menuTransfer"
                            enabled: root.chatState.hasDialog
                            text: qsTr("Transfer dialog")
                            glyph: "\ue0b2" // forward
                            onTriggered: root.transferDialog()
                        }
                    }
                }
                Item {
                    Layout.preferredWidth: 4
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: appBar.stripHeight
                clip: true
                Rectangle {
                    anchors.fill: parent
                    objectName: "smsNumberStrip"
                    color: AppColors.green
                    RowLayout {
                        anchors.centerIn: parent
                        spacing: 6
                        MaterialIcon {
                            text: "\ue0cd" // phone
                            size: 14
                            color: "white"
                        }
                        TextEdit {
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            text: qsTr("Sent to") + ": " + CoreViewRules.prettyNumber(root.chatState.smsNumber)
                            font.pixelSize: Styles.mediumFontSize
                            color: "white"
                        }
                    }
                }
            }
        }
    }

    // The body by state: the explanation without SMS numbers, the progress, the chat or the
    // error page with its reload.
    PlainText {
        objectName: "smsDisabledText"
        anchors.fill: parent
        anchors.margins: 30
        visible: root.chatState.status === SMSMessengerDialogChatState.Enabled && !root.chatState.isEnabled
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        text: qsTr("There are no numbers in the project that support sending SMS. Please activate at least 1 number in your Quorvanta account or contact the project administrator.")
        font.pixelSize: Styles.mediumFontSize
        color: AppColors.nearBlack
    }
    LoadingView {
        objectName: "smsChatLoading"
        anchors.centerIn: parent
        visible: root.chatState.status === SMSMessengerDialogChatState.Loading
                 || (root.chatState.status === SMSMessengerDialogChatState.Enabled && root.chatState.isEnabled)
    }
    ErrorPage {
        objectName: "smsChatError"
        anchors.fill: parent
        visible: root.chatState.status === SMSMessengerDialogChatState.Error
                 || root.chatState.status === SMSMessengerDialogChatState.NoVeskId
        reloadAction: () => root.smsMessengerDialogChatBloc.load()
    }

    ChatView {
        objectName: "smsChat"
        anchors.fill: parent
        visible: root.loaded
        isSms: true
        messageModel: ChatMessageListModel {
            messages: root.chatState.chatMessages
            currentUserId: root.chatState.managerId
        }
        // Older messages when the list reaches its top; a thin bar while they are on their way.
        canLoadOlder: root.loaded && root.chatState.hasDialog
        loadingOlder: root.chatState.isDataLoading
        emptyText: root.chatState.hasDialog ? "" : qsTr("No messages yet. Write the first SMS to this number below.")
        sendAction: text => root.submit(text)
        onLoadOlderRequested: root.smsMessengerDialogChatBloc.loadOlder()
        onPhoneActivated: number => root.callNumber(number)
    }

    // The sending numbers for a new dialogue; a tap starts it from that number.
    Popup {
        id: chooser
        objectName: "smsNumberChooser"
        parent: Overlay.overlay
        x: 0
        y: parent ? parent.height - height : 0
        width: parent ? parent.width : 0
        height: 195
        modal: true
        padding: 0
        topPadding: 10
        background: Rectangle {
            color: "white"
            radius: 10
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 10
                color: "white"
            }
        }
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            PlainText {
                Layout.fillWidth: true
                Layout.bottomMargin: 6
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Send SMS from number:")
                font.pixelSize: 20
                color: AppColors.nearBlack
            }
            ListView {
                objectName: "smsNumberList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: root.chatState.usableNumbers
                ScrollBar.vertical: ScrollBar {
                    policy: root.chatState.usableNumbers.length > 2 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                }
                delegate: ItemDelegate {
                    id: numberItem
                    required property smsNumberItem modelData
                    objectName: "smsNumber_" + numberItem.modelData.number
                    width: ListView.view.width
                    height: 58
                    contentItem: ColumnLayout {
                        spacing: 0
                        RowLayout {
                            Layout.alignment: Qt.AlignHCenter
                            spacing: 10
                            SvgPicture {
                                visible: numberItem.modelData.integration !== "turbosms"
                                source: AppIcons.flagPictureByPhone(numberItem.modelData.number)
                                implicitWidth: 24
                                implicitHeight: 16
                            }
                            PlainText {
                                text: numberItem.modelData.integration === "turbosms" ? numberItem.modelData.number : CoreViewRules.prettyNumber(numberItem.modelData.number)
                                textFormat: Text.PlainText
                                font.pixelSize: 16
                                color: AppColors.nearBlack
                            }
                        }
                        PlainText {
                            Layout.alignment: Qt.AlignHCenter
                            text: "(" + numberItem.modelData.integration + ")"
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: AppColors.black60
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: AppColors.black12
                    }
                    onClicked: root.sendFrom(numberItem.modelData.number)
                }
            }
        }
    }

    DialogCloseConfirm {
        id: closeConfirm
        parent: root
        onConfirmed: root.navigator.pop({
                "action": "closeDialog",
                "dialogId": root.chatState.dialogId
            })
    }

    SnackBarHost {
        id: snackBarHost
    }
}
