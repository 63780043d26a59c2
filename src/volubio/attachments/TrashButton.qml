import QtQuick
import Telvano.Ui

// A small delete button on a half-transparent white surface; the icon turns red while the
// pointer is over it.
Rectangle {
    id: root

    signal tapped

    implicitWidth: 28
    implicitHeight: 28
    radius: 6
    color: Qt.rgba(1, 1, 1, 0.5)
    Behavior on color {
        ColorAnimation {
            duration: 200
        }
    }

    MaterialIcon {
        anchors.centerIn: parent
        text: "\ue92b" // delete_forever
        size: 20
        color: hover.containsMouse ? Qt.rgba(1, 0, 0, 0.5) : Qt.rgba(0, 0, 0, 0.5)
    }
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
