import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Volubio

// An attachment drawn as a file: its badge, the underlined name, and below it the size
// and the status line (for an error "..." and the error text).
Rectangle {
    id: root

    required property chatMedia media
    required property bool isOwn
    property real maxWidth: 280
    readonly property color textColor: root.isOwn ? "white" : AppColors.nearBlack
    readonly property bool failed: root.media.tile === ChatMediaItem.Error

    implicitWidth: Math.min(root.maxWidth, row.implicitWidth + 24)
    implicitHeight: row.implicitHeight + 16
    radius: 16
    color: root.isOwn ? AppColors.green : "#FFF5F5F5"

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8
        MediaGlyph {
            media: root.media
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            PlainText {
                Layout.fillWidth: true
                text: root.media.fileName
                textFormat: Text.PlainText
                font.underline: true
                font.pixelSize: 14
                color: root.textColor
                elide: Text.ElideMiddle
            }
            RowLayout {
                visible: root.failed || root.media.tile === ChatMediaItem.Processing || (root.media.sizeText.length > 0 && root.media.statusText.length > 0)
                spacing: 10
                PlainText {
                    text: root.failed ? "..." : root.media.tile === ChatMediaItem.Processing && root.media.sizeText.length === 0 ? "..." : root.media.sizeText
                    font.pixelSize: 12
                    color: Qt.rgba(root.textColor.r, root.textColor.g, root.textColor.b, 200 / 255)
                }
                PlainText {
                    objectName: "mediaStatus"
                    Layout.fillWidth: true
                    text: root.media.statusText.length > 0 ? root.media.statusText : root.failed ? qsTr("Error") : root.media.tile === ChatMediaItem.Processing ? qsTr("Processing...") : ""
                    font.pixelSize: 12
                    color: root.failed ? (root.isOwn ? "#FFFFCDD2" : AppColors.red) : Qt.rgba(root.textColor.r, root.textColor.g, root.textColor.b, 200 / 255)
                    elide: Text.ElideRight
                }
            }
        }
    }
}
