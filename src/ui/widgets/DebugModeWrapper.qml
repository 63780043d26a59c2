import QtQuick
import Telvano.Ui

// The application's content with the debug strip over it while `debug` is on.
Item {
    id: root

    property bool debug: false
    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
    }
    DebugModeMarker {
        objectName: "debugModeMarker"
        visible: root.debug
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        z: 10000
    }
}
