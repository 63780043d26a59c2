import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Volubio

// Wraps a view as a drop target for files and picture data: a green "Drop files here"
// overlay while something is dragged over it; `filesDropped` with the records of a drop.
FileDropArea {
    id: root

    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
    }

    // The green tint lies on a veil of white: over the green bubbles of the agent's own
    // messages the green notice would not read otherwise.
    Rectangle {
        anchors.fill: dropOverlay
        visible: root.hovered
        z: 10
        radius: 8
        color: Qt.rgba(1, 1, 1, 0.85)
    }
    Rectangle {
        id: dropOverlay
        objectName: "dropOverlay"
        anchors.fill: parent
        anchors.margins: 4
        visible: root.hovered
        z: 10
        radius: 8
        color: Qt.rgba(0x5F / 255, 0xC4 / 255, 0x64 / 255, 0.2)
        border.width: 2
        border.color: "#FF5FC464"

        ColumnLayout {
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 16
            MaterialIcon {
                Layout.alignment: Qt.AlignHCenter
                text: "\ue2c6" // file_upload
                size: 80
                color: "#FF5FC464"
            }
            PlainText {
                Layout.fillWidth: true
                text: qsTr("Drop files here")
                color: "#FF5FC464"
                font.bold: true
                font.pixelSize: Styles.extraLargeFontSize * 2
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }
    }
}
