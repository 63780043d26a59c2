pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Volubio

// The chat's input line: the attach button (when the channel takes files), a growing field
// of up to eleven lines, the emoji button and the send button; below it the emoji panel
// while that is open. Enter sends, Shift+Enter breaks the line; an empty field sends nothing,
// a text is handed over as typed and the field is emptied once the page has taken it.
// In SMS mode the field's label counts the characters and segments of the text, there is no
// emoji button, and above six segments neither the send button nor Enter sends.
Rectangle {
    id: root

    property bool attachEnabled: false
    property bool smsMode: false
    property bool emojiOpen: false
    // Takes the text to send; true when the page took it (the field is then emptied), false
    // when it is kept (the page is not ready to send it). Without one the text is kept.
    property var sendAction: null
    readonly property bool emojiEnabled: !root.smsMode
    readonly property bool limitExceeded: root.smsMode && counter.overLimit
    readonly property alias field: field
    readonly property alias text: field.text
    readonly property alias counter: counter

    signal attachRequested

    function send() {
        if (field.text.length === 0 || root.limitExceeded || typeof root.sendAction !== "function")
            return;
        const take = root.sendAction;
        if (take(field.text))
            field.clear();
    }

    function setText(text: string) {
        field.text = text;
        field.cursorPosition = field.length;
        field.forceActiveFocus();
    }

    function focusInput() {
        field.forceActiveFocus();
    }

    implicitHeight: column.implicitHeight
    color: "white"

    // Escape in the field or the emoji panel closes the panel first; the chat stays open.
    Keys.onEscapePressed: event => {
        event.accepted = root.emojiOpen;
        if (root.emojiOpen) {
            root.emojiOpen = false;
            field.forceActiveFocus();
        }
    }

    SmsTextCounter {
        id: counter
        text: root.smsMode ? field.text : ""
    }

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
            Layout.leftMargin: root.attachEnabled ? 2 : 10
            Layout.rightMargin: 2
            // Room above the field for the SMS counter once it floats over the text.
            Layout.topMargin: root.smsMode && field.length > 0 ? 22 : 8
            Layout.bottomMargin: 8
            spacing: 2

            ToolButton {
                id: attach
                objectName: "attachButton"
                visible: root.attachEnabled
                Layout.alignment: Qt.AlignBottom
                contentItem: PlainText {
                    objectName: "attachGlyph"
                    text: AppIcons.glyph(AppIcons.Attach)
                    font.family: Styles.qevIcons
                    font.pixelSize: 22
                    color: AppColors.grey
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                PlainToolTip {
                    shown: attach.hovered
                    delay: 800
                    text: qsTr("Attach")
                }
                onClicked: root.attachRequested()
            }
            Rectangle {
                objectName: "messageField"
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
                        textFormat: TextEdit.PlainText
                        readonly property real lineHeight: field.font.pixelSize * 1.25
                        wrapMode: TextArea.Wrap
                        // In SMS mode the counter's label stands in the empty field instead.
                        placeholderText: root.smsMode ? "" : qsTr("Write message")
                        placeholderTextColor: AppColors.grey
                        font.pixelSize: 15
                        leftPadding: 14
                        rightPadding: 14
                        topPadding: 14
                        bottomPadding: 14
                        selectByMouse: true
                        background: null
                        // The agent has started writing: the emoji panel's table is worked out
                        // in the background now, not in every chat that is only opened.
                        onTextChanged: {
                            if (field.length > 0 && root.emojiEnabled)
                                EmojiText.prepareTable();
                        }
                        // Enter (of either key) never breaks the line: it sends, unless the SMS
                        // is above its limit; Shift+Enter breaks the line.
                        Keys.onPressed: event => {
                            if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !(event.modifiers & Qt.ShiftModifier)) {
                                event.accepted = true;
                                root.send();
                            }
                        }
                    }
                }
                // The SMS counter: a hint inside the empty field, then a label above the text.
                SmsInputLabel {
                    objectName: "smsInputLabel"
                    visible: root.smsMode
                    x: 14
                    width: parent.width - 28
                    y: field.length > 0 ? -implicitHeight - 1 : (parent.height - implicitHeight) / 2
                    characters: counter.characters
                    segments: counter.segments
                    overLimit: counter.overLimit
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
                    if (root.emojiOpen)
                        EmojiText.prepareTable();
                    field.forceActiveFocus();
                }
            }
            ToolButton {
                id: sendButton
                objectName: "sendButton"
                Layout.alignment: Qt.AlignBottom
                leftPadding: 12
                rightPadding: 12
                enabled: !root.limitExceeded
                contentItem: PlainText {
                    objectName: "sendGlyph"
                    text: AppIcons.glyph(AppIcons.Send)
                    font.family: Styles.qevIcons
                    font.pixelSize: 22
                    color: root.limitExceeded ? "#FF979797" : AppColors.green
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                PlainToolTip {
                    shown: sendButton.hovered
                    delay: 800
                    text: qsTr("Send")
                }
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
