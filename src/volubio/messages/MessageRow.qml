pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Volubio

// One message of a conversation, from plain values: the day's date above the first message
// of a day, the attachments above the text bubble, own messages at the right. A dialogue
// that closed itself is drawn as a centred notice instead.
ColumnLayout {
    id: root

    required property string text
    required property date time
    required property bool isOwn
    property int status: MessageStatus.None
    property var medias: [] // chatMedia values
    property bool sameAuthorAbove: false
    property bool startsNewDay: false
    property bool autoclosed: false
    property real maxBubbleWidth: 320
    property bool mediaTappable: false

    signal mediaTapped(chatMedia media)
    signal mediaTappedAt(int index)
    signal phoneActivated(string number)

    readonly property real pairSide: root.maxBubbleWidth / 2 - 5
    readonly property int pictureCount: {
        let count = 0;
        for (let i = 0; i < root.medias.length; ++i)
            if (root.medias[i].type === "image")
                ++count;
        return count;
    }

    spacing: 0

    DateSeparator {
        visible: root.startsNewDay && !root.autoclosed
        Layout.alignment: Qt.AlignHCenter
        date: root.time
    }
    AutoclosedRow {
        visible: root.autoclosed
        Layout.fillWidth: true
        text: root.text
        time: root.time
        maxWidth: root.maxBubbleWidth
    }
    ColumnLayout {
        objectName: "messageColumn"
        visible: !root.autoclosed
        Layout.topMargin: root.startsNewDay ? 0 : root.sameAuthorAbove ? 2 : 15
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        Layout.alignment: root.isOwn ? Qt.AlignRight : Qt.AlignLeft
        Layout.maximumWidth: root.maxBubbleWidth
        spacing: 5

        Flow {
            objectName: "messageMedia"
            visible: root.medias.length > 0
            Layout.alignment: root.isOwn ? Qt.AlignRight : Qt.AlignLeft
            Layout.preferredWidth: root.maxBubbleWidth
            layoutDirection: root.isOwn ? Qt.RightToLeft : Qt.LeftToRight
            spacing: 5
            Repeater {
                model: root.medias
                delegate: MediaTile {
                    id: tile
                    required property int index
                    required property chatMedia modelData
                    media: modelData
                    isOwn: root.isOwn
                    maxWidth: root.maxBubbleWidth
                    fixedSize: root.medias.length > 1 && modelData.type === "image" ? root.pairSide : 0
                    tappable: root.mediaTappable
                    onTapped: media => {
                        root.mediaTapped(media);
                        root.mediaTappedAt(tile.index);
                    }
                }
            }
        }
        MessageBubble {
            visible: root.text.length > 0
            Layout.alignment: root.isOwn ? Qt.AlignRight : Qt.AlignLeft
            Layout.maximumWidth: root.maxBubbleWidth
            text: root.text
            time: root.time
            isOwn: root.isOwn
            status: root.status
            maxWidth: root.maxBubbleWidth
            onPhoneActivated: number => root.phoneActivated(number)
        }
    }
}
