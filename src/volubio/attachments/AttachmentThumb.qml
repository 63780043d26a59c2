import QtQuick
import Telvano.Ui
import Telvano.Volubio

// The picture of a chosen file (from its file or, for dropped data, its bytes) or, for a
// file that is not previewed, its kind's glyph in a tinted circle.
Item {
    id: root

    required property attachmentFile file

    Image {
        id: picture
        anchors.fill: parent
        visible: root.file.isRenderImage && picture.status === Image.Ready
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        source: root.file.isRenderImage ? ChatImages.picture(root.file.previewSource) : ""
        sourceSize.width: Math.max(1, root.width * 2)
    }
    Rectangle {
        anchors.centerIn: parent
        visible: !picture.visible
        width: Math.min(parent.width, parent.height)
        height: width
        radius: width / 2
        color: Qt.rgba(0x4C / 255, 0x68 / 255, 0x68 / 255, 0.06)
        PlainText {
            anchors.centerIn: parent
            text: root.file.iconGlyph
            font.family: Styles.qevIcons
            font.pixelSize: Math.max(16, parent.width * 0.45)
            color: "#FF1D221D"
        }
    }
}
