import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Volubio

// The bubble of a message's text: own messages green with white text at the right, the
// client's light grey at the left; links underlined; the time (and for own messages the
// delivery state) at the bottom right. The text can be selected and copied.
Rectangle {
    id: root

    required property string text
    required property date time
    required property bool isOwn
    property int status: MessageStatus.None
    property real maxWidth: 320

    signal phoneActivated(string number)

    readonly property color textColor: root.isOwn ? "white" : AppColors.nearBlack
    readonly property color timeColor: root.isOwn ? Qt.rgba(1, 1, 1, 0.75) : Qt.rgba(0, 0, 0, 0.75)

    implicitWidth: Math.min(root.maxWidth, Math.max(body.implicitWidth, meta.implicitWidth) + 32)
    implicitHeight: column.implicitHeight + 16
    radius: 16
    color: root.isOwn ? AppColors.green : "#FFF5F5F5"

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 5

        TextEdit {
            id: body
            objectName: "bubbleText"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.RichText
            text: "<style>a { color: " + root.textColor + "; }</style>" + MessageText.toStyledText(root.text)
            color: root.textColor
            selectionColor: root.isOwn ? "#FF2E7D32" : AppColors.textSelection
            font.pixelSize: 15
            onLinkActivated: link => {
                if (!MessageText.openLink(body, link) && MessageText.phoneOf(link).length > 0)
                    root.phoneActivated(MessageText.phoneOf(link));
            }
            HoverHandler {
                cursorShape: body.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
            }
        }
        RowLayout {
            id: meta
            Layout.alignment: Qt.AlignRight
            spacing: 3
            Text {
                objectName: "bubbleTime"
                text: ChatDates.bubbleTime(root.time)
                font.pixelSize: 10
                color: root.timeColor
            }
            MaterialIcon {
                objectName: "bubbleStatus"
                visible: root.isOwn && root.status !== MessageStatus.None
                size: 12
                // schedule, done, done_all, error_outline
                text: root.status === MessageStatus.Sending ? "\ue8b5" : root.status === MessageStatus.Sent ? "\ue876" : root.status === MessageStatus.Read ? "\ue877" : "\ue001"
                color: root.status === MessageStatus.Failed ? "#FFFFCDD2" : root.timeColor
            }
        }
    }
}
