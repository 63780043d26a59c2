pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Volubio

// The chat's input line: the attach button (when the channel takes files), a growing field
// of up to eleven lines, the emoji button and the send button; below it the emoji panel
// while that is open. Enter sends, Shift+Enter breaks the line; an empty field sends nothing,
// a text is handed over as typed and the field is emptied.
Rectangle {
    id: root

    property bool attachEnabled: false
    property bool emojiEnabled: true
    property bool emojiOpen: false
    // Off while the conversation is not loaded: the agent may write, the text waits.
    property bool sendEnabled: true
    readonly property alias field: field
    readonly property alias text: field.text

    signal sendRequested(string text)
    signal attachRequested

    function send() {
        if (field.text.length === 0 || !root.sendEnabled)
            return;
        const text = field.text;
        root.sendRequested(text);
        field.clear();
    }

    function setText(text: string) {
        field.text = text;
        field.cursorPosition = field.length;
        field.forceActiveFocus();
    }

    implicitHeight: column.implicitHeight
    color: "white"

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: "#FFEDEDED"
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 6
            Layout.rightMargin: 2
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 2

            ToolButton {
                objectName: "attachButton"
                visible: root.attachEnabled
                Layout.alignment: Qt.AlignBottom
                contentItem: MaterialIcon {
                    text: "\ue226" // attach_file
                    size: 24
                    color: AppColors.grey
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                ToolTip.visible: hovered
                ToolTip.delay: 800
                ToolTip.text: qsTr("Attach")
                onClicked: root.attachRequested()
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBottom
                Layout.preferredHeight: Math.min(field.implicitHeight, field.lineHeight * 11 + 28)
                radius: 4
                color: "#FFF7F7FC"

                ScrollView {
                    id: scroller
                    anchors.fill: parent
                    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                    TextArea {
                        id: field
                        objectName: "messageInput"
                        readonly property real lineHeight: field.font.pixelSize * 1.25
                        wrapMode: TextArea.Wrap
                        placeholderText: qsTr("Write message")
                        placeholderTextColor: AppColors.grey
                        font.pixelSize: 15
                        leftPadding: 14
                        rightPadding: 14
                        topPadding: 14
                        bottomPadding: 14
                        selectByMouse: true
                        background: null
                        // The agent is about to write: the emoji panel's table is worked out
                        // in the background now, not in every chat that is only read.
                        onActiveFocusChanged: {
                            if (field.activeFocus && root.emojiEnabled)
                                EmojiText.prepareTable();
                        }
                        Keys.onPressed: event => {
                            if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !(event.modifiers & Qt.ShiftModifier)) {
                                event.accepted = true;
                                root.send();
                            }
                        }
                    }
                }
            }
            ToolButton {
                objectName: "emojiButton"
                visible: root.emojiEnabled
                Layout.alignment: Qt.AlignBottom
                contentItem: MaterialIcon {
                    text: root.emojiOpen ? "\ue5c3" : "\ue24e" // apps, insert_emoticon
                    size: 24
                    color: AppColors.grey
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: {
                    root.emojiOpen = !root.emojiOpen;
                    field.forceActiveFocus();
                }
            }
            ToolButton {
                objectName: "sendButton"
                Layout.alignment: Qt.AlignBottom
                Layout.rightMargin: 6
                enabled: field.text.length > 0 && root.sendEnabled
                contentItem: Text {
                    text: "\ue806"
                    font.family: Styles.qevIcons
                    font.pixelSize: 22
                    color: field.text.length > 0 && root.sendEnabled ? AppColors.green : "#FF979797"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                ToolTip.visible: hovered
                ToolTip.delay: 800
                ToolTip.text: qsTr("Send")
                onClicked: root.send()
            }
        }
        // Made when first opened: its table of drawable emojis shapes every emoji with the
        // colour font, which cost each chat page about a second before it was shown.
        Loader {
            id: emojiPanel
            objectName: "emojiPanel"
            visible: root.emojiOpen && root.emojiEnabled
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? implicitHeight : 0
            onVisibleChanged: {
                if (emojiPanel.visible && emojiPanel.status === Loader.Null)
                    emojiPanel.setSource(Qt.resolvedUrl("../emoji/EmojiPicker.qml"), {
                        input: field
                    });
            }
        }
    }
}
