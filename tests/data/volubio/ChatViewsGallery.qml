import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Volubio

// The chat-view components side by side with sample data, for screenshots.
ApplicationWindow {
    id: root

    required property string dataDir
    // A downloaded voice note (written by the test), played in the chat.
    property string audioPath: ""
    property string page: "chat"
    property templateResponse templates
    property bool templatesLoading: false
    property var chosenFiles: []
    // The conversation of the "list" page: chat messages, newest first.
    property var listMessages
    property int olderRequests: 0
    property bool tooLarge: false

    width: 400
    height: 760
    visible: true
    Material.theme: Material.Light
    Material.primary: Material.Green
    Material.accent: Material.Green
    color: "white"

    function day(offsetDays: int, hours: int, minutes: int): date {
        const d = new Date();
        d.setDate(d.getDate() + offsetDays);
        d.setHours(hours, minutes, 0, 0);
        return d;
    }

    Loader {
        anchors.fill: parent
        sourceComponent: root.page === "chat" ? chat : root.page === "emoji" ? emoji : root.page === "templates" ? templatesPage : root.page === "attachments" ? attachments : root.page === "list" ? listPage : sms
    }

    Component {
        id: listPage
        ColumnLayout {
            spacing: 0
            ChatMessageListModel {
                id: listModel
                messages: root.listMessages
                currentUserId: "agent"
            }
            ChatMessageList {
                objectName: "conversation"
                Layout.fillWidth: true
                Layout.fillHeight: true
                messageModel: listModel
                canLoadOlder: true
                onLoadOlderRequested: root.olderRequests += 1
            }
            TextField {
                objectName: "listInput"
                Layout.fillWidth: true
                Layout.margins: 8
            }
        }
    }

    Component {
        id: chat
        ColumnLayout {
            spacing: 0
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: headerColumn.implicitHeight + 8
                color: "white"
                z: 1
                ColumnLayout {
                    id: headerColumn
                    anchors.fill: parent
                    anchors.topMargin: 6
                    spacing: 6
                    RowLayout {
                        Layout.leftMargin: 12
                        Layout.rightMargin: 4
                        DialogTitle {
                            id: header
                            Layout.fillWidth: true
                            name: "Olena Kovalenko"
                            phone: "+380671234567"
                        }
                        CrmButton {
                            active: true
                        }
                    }
                    ChatHeaderStripView {
                        id: strip
                        Layout.fillWidth: true
                        kind: ChatHeaderStrip.SendToCrm
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: "#FFEDEDED"
                }
            }
            Flickable {
                objectName: "chatFlick"
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentHeight: messages.implicitHeight + 20
                clip: true
                ColumnLayout {
                    id: messages
                    width: parent.width
                    spacing: 0
                    readonly property real bubbleWidth: width * 0.85
                    MessageRow {
                        Layout.fillWidth: true
                        startsNewDay: true
                        text: "Hello! I ordered a sofa last week, order 48213. When will it arrive?"
                        time: root.day(-1, 10, 2)
                        isOwn: false
                        maxBubbleWidth: messages.bubbleWidth
                    }
                    MessageRow {
                        Layout.fillWidth: true
                        text: "Good morning, Olena! Delivery is planned for Friday. Tracking: example.com/track?id=48213 or write to support@example.com"
                        time: root.day(-1, 10, 4)
                        isOwn: true
                        status: MessageStatus.Read
                        maxBubbleWidth: messages.bubbleWidth
                    }
                    MessageRow {
                        Layout.fillWidth: true
                        startsNewDay: true
                        text: "Here is a photo of the room"
                        time: root.day(0, 9, 15)
                        isOwn: false
                        maxBubbleWidth: messages.bubbleWidth
                        medias: [MessageParts.media({
                                "type": "image",
                                "url": root.dataDir + "/room.png",
                                "fileName": "room.png"
                            })]
                    }
                    MessageRow {
                        Layout.fillWidth: true
                        sameAuthorAbove: true
                        text: ""
                        time: root.day(0, 9, 16)
                        isOwn: false
                        maxBubbleWidth: messages.bubbleWidth
                        medias: [MessageParts.media({
                                "type": "image",
                                "url": root.dataDir + "/sliding_box.tgs",
                                "fileName": "sticker.tgs",
                                "isLottie": true
                            })]
                    }
                    MessageRow {
                        Layout.fillWidth: true
                        text: "Invoice and the voice note from the courier:"
                        time: root.day(0, 9, 20)
                        isOwn: true
                        status: MessageStatus.Sent
                        maxBubbleWidth: messages.bubbleWidth
                        medias: [MessageParts.media({
                                "type": "file",
                                "fileName": "invoice_48213.pdf",
                                "sizeText": "182 KB",
                                "statusText": "Open",
                                "mimeKind": "file"
                            }), MessageParts.media({
                                "type": "audio",
                                "fileName": "courier.ogg",
                                "sizeText": "48 KB",
                                "statusText": "Download",
                                "isDownloadable": true
                            })]
                    }
                    MessageRow {
                        Layout.fillWidth: true
                        sameAuthorAbove: true
                        text: ""
                        time: root.day(0, 9, 21)
                        isOwn: true
                        maxBubbleWidth: messages.bubbleWidth
                        medias: [MessageParts.media({
                                "type": "image",
                                "fileName": "plan.png",
                                "isUploading": true,
                                "progress": 0.45
                            }), MessageParts.media({
                                "type": "image",
                                "url": root.dataDir + "/room.png",
                                "fileName": "room2.png"
                            })]
                    }
                    MessageRow {
                        Layout.fillWidth: true
                        sameAuthorAbove: true
                        text: ""
                        time: root.day(0, 9, 22)
                        isOwn: true
                        maxBubbleWidth: messages.bubbleWidth
                        medias: [MessageParts.media({
                                "type": "video",
                                "fileName": "delivery.mp4",
                                "error": "Upload failed",
                                "statusText": "Upload failed"
                            })]
                    }
                    MessageRow {
                        Layout.fillWidth: true
                        text: "Can you call me at +38 067 123 4567?"
                        time: root.day(0, 9, 30)
                        isOwn: false
                        maxBubbleWidth: messages.bubbleWidth
                    }
                    MessageRow {
                        Layout.fillWidth: true
                        sameAuthorAbove: true
                        text: ""
                        time: root.day(0, 9, 30)
                        isOwn: false
                        maxBubbleWidth: messages.bubbleWidth
                        medias: root.audioPath.length > 0 ? [MessageParts.media({
                                "type": "audio",
                                "url": root.audioPath,
                                "fileName": "voice #2.wav",
                                "sizeText": "16 KB"
                            })] : []
                    }
                    MessageRow {
                        Layout.fillWidth: true
                        text: "Sure, calling you in a minute."
                        time: root.day(0, 9, 31)
                        isOwn: true
                        status: MessageStatus.Failed
                        maxBubbleWidth: messages.bubbleWidth
                    }
                    MessageRow {
                        Layout.fillWidth: true
                        text: "Dialog was automatically closed due to no response from the client"
                        time: root.day(0, 11, 0)
                        isOwn: false
                        autoclosed: true
                        maxBubbleWidth: messages.bubbleWidth
                    }
                }
            }
        }
    }

    Component {
        id: emoji
        ColumnLayout {
            spacing: 0
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            TextArea {
                id: input
                Layout.fillWidth: true
                Layout.margins: 8
                text: "Thanks! 👍"
            }
            EmojiPicker {
                objectName: "picker"
                Layout.fillWidth: true
                input: input
            }
        }
    }

    Component {
        id: sms
        ColumnLayout {
            anchors.margins: 16
            spacing: 16
            Repeater {
                model: [[0, 0, false], [45, 1, false], [161, 2, false], [1071, 7, true]]
                delegate: Rectangle {
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.margins: 12
                    Layout.preferredHeight: 48
                    radius: 4
                    color: "#FFF7F7FC"
                    SmsInputLabel {
                        anchors.fill: parent
                        anchors.margins: 14
                        characters: modelData[0]
                        segments: modelData[1]
                        overLimit: modelData[2]
                    }
                }
            }
            Item {
                Layout.fillHeight: true
            }
        }
    }

    Component {
        id: templatesPage
        Item {
            TemplatesView {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.height / 2
                response: root.templates
                loading: root.templatesLoading
            }
        }
    }

    Component {
        id: attachments
        Item {
            AttachmentPreviewPopup {
                objectName: "preview"
                visible: true
                files: root.chosenFiles
                integrationName: "viber"
                fileSizeExceeded: root.tooLarge
            }
        }
    }
}
