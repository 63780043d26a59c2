import QtQuick
import Telvano.Ui
import Telvano.Volubio

// The round badge of an attachment: its glyph of the icon font on a filled circle, with a
// progress ring while it uploads or is processed.
Rectangle {
    id: root

    required property chatMedia media

    implicitWidth: 40
    implicitHeight: 40
    radius: width / 2
    color: root.media.glyphBackground

    PlainText {
        anchors.centerIn: parent
        text: root.media.glyph
        font.family: Styles.qevIcons
        font.pixelSize: 20
        color: root.media.glyphColor
    }
    ProgressRing {
        objectName: "mediaProgress"
        anchors.fill: parent
        visible: root.media.showsProgress || root.media.tile === ChatMediaItem.Processing
        progress: root.media.tile === ChatMediaItem.Processing ? -1 : root.media.progress
        color: root.media.tile === ChatMediaItem.Processing ? "white" : "#FF8CDE90"
    }
}
