import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Volubio

// The chat view of both chats, the messenger dialogue's and the SMS chat's: the conversation
// (newest message at the bottom, older ones asked for at the top, the way back to the newest
// message, a failed text of the agent's with "Resend") over the input line. It keeps no
// conversation of its own: the page hands it the rows and takes every text the agent sends.
// Shown, it puts the keyboard focus into the input.
Item {
    id: root

    objectName: "chatView"

    required property ChatMessageListModel messageModel
    // SMS mode: the input counts characters and segments and refuses a text above six
    // segments, and there is no emoji panel.
    property bool isSms: false
    // The attach button leads the input line (channels that take files).
    property bool attachEnabled: false
    property bool mediaTappable: false
    property bool canLoadOlder: false
    property bool loadingOlder: false
    // Shown in the middle of an empty conversation.
    property string emptyText: ""
    // Takes each text the agent sends, as typed; true when taken (the input then empties).
    property var sendAction: null
    readonly property alias input: inputBar
    readonly property alias conversation: conversation

    signal attachRequested
    signal loadOlderRequested
    signal mediaTapped(string messageId, int index)
    signal phoneActivated(string number)
    signal resendRequested(string messageId)

    function focusInput() {
        inputBar.focusInput();
    }

    // Each time the chat shows (opened, or back after the page hid it for a while), after the
    // page is in the window: the route's own focus handling comes first.
    Component.onCompleted: {
        if (root.visible)
            focusTimer.start();
    }
    onVisibleChanged: {
        if (root.visible)
            focusTimer.start();
    }
    Timer {
        id: focusTimer
        interval: 0
        onTriggered: {
            if (root.visible && !root.focusHeldElsewhere())
                root.focusInput();
        }
    }

    // Whether the keyboard focus is in a popup the agent opened meanwhile (a menu opened while
    // the chat was on its way back, a sheet): the chat coming back leaves it there.
    function focusHeldElsewhere(): bool {
        const overlay = root.Overlay.overlay;
        for (let at = root.Window.activeFocusItem; at && overlay; at = at.parent) {
            if (at === overlay)
                return true;
        }
        return false;
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ChatMessageList {
                id: conversation
                anchors.fill: parent
                messageModel: root.messageModel
                canLoadOlder: root.canLoadOlder
                loadingOlder: root.loadingOlder
                mediaTappable: root.mediaTappable
                onLoadOlderRequested: root.loadOlderRequested()
                onMediaTapped: (messageId, index) => root.mediaTapped(messageId, index)
                onPhoneActivated: number => root.phoneActivated(number)
                onResendRequested: messageId => root.resendRequested(messageId)
            }
            PlainText {
                objectName: "chatEmpty"
                anchors.centerIn: parent
                width: parent.width - 60
                visible: root.emptyText.length > 0 && conversation.list.count === 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.emptyText
                font.pixelSize: Styles.mediumFontSize
                color: AppColors.black60
            }
        }
        ChatInputBar {
            id: inputBar
            Layout.fillWidth: true
            smsMode: root.isSms
            attachEnabled: root.attachEnabled
            sendAction: root.sendAction
            onAttachRequested: root.attachRequested()
        }
    }
}
