import QtQuick
import Telvano.Ui
import Telvano.Volubio

// The bubble of a message's text: own messages green with white text at the right, the
// client's light grey at the left; links underlined; the time (and for own messages the
// delivery state) at the bottom right. The text can be selected and copied.
//
// The text is drawn by a plain Text, which lays out far cheaper than an editor; the
// selectable editor is put over it only while the pointer is on the bubble (or a selection
// is held), so scrolling a long conversation lays out each text once. A long text comes cut
// (`truncated`): the bubble offers "Show more", which asks for the whole text.
Rectangle {
    id: root

    required property string text
    required property date time
    required property bool isOwn
    property int status: MessageStatus.None
    property real maxWidth: 320
    property bool truncated: false

    signal phoneActivated(string number)
    signal showMoreRequested

    readonly property color textColor: root.isOwn ? "white" : AppColors.nearBlack
    readonly property color timeColor: root.isOwn ? Qt.rgba(1, 1, 1, 0.75) : Qt.rgba(0, 0, 0, 0.75)
    // A long text's links are found on a worker thread; its plain text shows until then.
    readonly property string styledText: styled.styledText
    readonly property bool selecting: selectable.status === Loader.Ready
    property bool keepSelection: false

    function clearSelection() {
        root.keepSelection = false;
        selectable.active = false;
    }

    function activate(link: string) {
        if (!MessageText.openLink(root, link) && MessageText.phoneOf(link).length > 0)
            root.phoneActivated(MessageText.phoneOf(link));
    }

    implicitWidth: Math.min(root.maxWidth, Math.max(body.implicitWidth, meta.implicitWidth) + 32)
    implicitHeight: body.height + (root.truncated ? more.height + 6 : 0) + 5 + meta.height + 16
    radius: 16
    color: root.isOwn ? AppColors.green : "#FFF5F5F5"

    StyledMessageText {
        id: styled
        text: root.text
    }
    PlainText {
        id: body
        objectName: "bubbleText"
        x: 16
        y: 8
        width: root.width - 32
        opacity: root.selecting ? 0 : 1
        wrapMode: Text.Wrap
        textFormat: Text.StyledText
        text: root.styledText
        color: root.textColor
        linkColor: root.textColor
        font.pixelSize: 15
        onLinkActivated: link => root.activate(link)
    }
    Text {
        id: more
        objectName: "showMore"
        visible: root.truncated
        x: 16
        y: body.y + body.height + 6
        text: qsTr("Show more")
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        font.underline: true
        color: root.textColor
        MouseArea {
            anchors.fill: parent
            anchors.margins: -6
            cursorShape: Qt.PointingHandCursor
            onClicked: root.showMoreRequested()
        }
    }
    Row {
        id: meta
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        spacing: 3
        PlainText {
            objectName: "bubbleTime"
            anchors.verticalCenter: parent.verticalCenter
            text: ChatDates.bubbleTime(root.time)
            font.pixelSize: 10
            color: root.timeColor
        }
        MaterialIcon {
            objectName: "bubbleStatus"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.isOwn && root.status !== MessageStatus.None
            size: 12
            // schedule, done, done_all, error_outline
            text: root.status === MessageStatus.Sending ? "\ue8b5" : root.status === MessageStatus.Sent ? "\ue876" : root.status === MessageStatus.Read ? "\ue877" : "\ue001"
            color: root.status === MessageStatus.Failed ? "#FFFFCDD2" : root.timeColor
        }
    }
    HoverHandler {
        id: hover
        cursorShape: body.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
        onHoveredChanged: {
            if (hover.hovered)
                selectable.active = true;
            else if (!root.keepSelection)
                selectable.active = false;
        }
    }
    Loader {
        id: selectable
        x: body.x
        y: body.y
        width: body.width
        height: body.height
        active: false
        // Not a bound component: Qt 6.4's Loader makes none; the linter then does not follow this
        // file's ids into it.
        // qmllint disable unqualified
        sourceComponent: TextEdit {
            id: editor
            objectName: "bubbleSelectableText"
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.RichText
            text: "<style>a { color: " + root.textColor + "; }</style>" + root.styledText
            color: root.textColor
            selectionColor: root.isOwn ? "#FF2E7D32" : AppColors.textSelection
            font.pixelSize: 15
            padding: 0
            onSelectedTextChanged: root.keepSelection = editor.selectedText.length > 0
            onLinkActivated: link => root.activate(link)
        }
        // qmllint enable unqualified
    }
}
