import QtQuick
import Telvano.Ui
import Telvano.Volubio

// A sticker animation from a local file; a file that cannot be played shows a tile with
// the sticker glyph and its name instead.
Item {
    id: root

    property string path
    property string fileName
    property bool playing: true
    readonly property int status: player.status

    implicitWidth: 160
    implicitHeight: 160

    StickerImage {
        id: player
        objectName: "stickerPlayer"
        anchors.fill: parent
        source: root.path.length > 0 ? ChatImages.source(root.path) : ""
        playing: root.playing
    }
    Rectangle {
        objectName: "stickerError"
        anchors.fill: parent
        visible: player.status === StickerImage.Error
        radius: 8
        color: "#FFF5F5F5"
        border.color: "#FFE0E0E0"

        Column {
            anchors.centerIn: parent
            width: parent.width - 16
            spacing: 6
            MaterialIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\ue24e" // insert_emoticon
                size: 40
                color: "#FFBDBDBD"
            }
            PlainText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Sticker cannot be shown")
                color: "#FF757575"
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
    }
}
