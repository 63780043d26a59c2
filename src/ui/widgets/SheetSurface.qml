import QtQuick
import Telvano.Ui

// A bottom sheet's card: white with rounded top corners, as wide as the window; its height
// follows its `contentItem`. The root view draws it from the bottom of the window.
ModalSurface {
    id: root

    property real radius: 10

    background: Rectangle {
        objectName: "sheetCard"
        color: "white"
        radius: root.radius
        // Square bottom corners: the sheet sits on the window's edge.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Math.min(root.radius, parent.height)
            color: "white"
        }
    }
}
