import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Volubio

// One message of a conversation, from plain values: the day's date above the first message
// of a day, the attachments above the text bubble, own messages at the right. A dialogue
// that closed itself is drawn as a centred notice instead.
//
// Rows are recycled by the chat's list: the rare parts (the date, the closed notice) are made
// only for the rows that show them, and `parked` drops the attachments of a row that has
// left the screen, so a recycled row never shows another message's picture, player or
// upload ring. The row is not a bound component: Qt 6.4 refuses to make a bound component in
// a recycled row ("outside its creation context"), so its parts reach `root` unbound.
// qmllint disable unqualified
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
    property bool parked: false
    // The text is the start of a longer one.
    property bool truncated: false

    signal showMoreRequested
    signal mediaTapped(chatMedia media)
    signal mediaTappedAt(int index)
    signal phoneActivated(string number)

    readonly property real pairSide: root.maxBubbleWidth / 2 - 5
    readonly property bool hasMedia: root.medias.length > 0

    // A row taken off the screen lets go of its selection and its attachments.
    function park() {
        root.parked = true;
        bubble.clearSelection();
    }

    function unpark() {
        root.parked = false;
    }

    spacing: 0

    Loader {
        active: root.startsNewDay && !root.autoclosed
        visible: active
        Layout.alignment: Qt.AlignHCenter
        sourceComponent: DateSeparator {
            date: root.time
        }
    }
    Loader {
        active: root.autoclosed
        visible: active
        Layout.fillWidth: true
        sourceComponent: AutoclosedRow {
            text: root.text
            time: root.time
            maxWidth: root.maxBubbleWidth
        }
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
            visible: root.hasMedia
            Layout.alignment: root.isOwn ? Qt.AlignRight : Qt.AlignLeft
            Layout.preferredWidth: root.hasMedia ? root.maxBubbleWidth : 0
            layoutDirection: root.isOwn ? Qt.RightToLeft : Qt.LeftToRight
            spacing: 5
            Repeater {
                model: root.parked || !root.hasMedia ? [] : root.medias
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
            id: bubble
            visible: root.text.length > 0
            Layout.alignment: root.isOwn ? Qt.AlignRight : Qt.AlignLeft
            Layout.maximumWidth: root.maxBubbleWidth
            text: root.text
            time: root.time
            isOwn: root.isOwn
            status: root.status
            maxWidth: root.maxBubbleWidth
            truncated: root.truncated
            onPhoneActivated: number => root.phoneActivated(number)
            onShowMoreRequested: root.showMoreRequested()
        }
    }
}
// qmllint enable unqualified
