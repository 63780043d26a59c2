import QtQuick
import Telvano.Ui

// The application's content with the debug strip at the bottom while `debug` is on. The strip
// takes its own band under the content instead of lying over it: whatever a page keeps at its
// bottom edge (the tabs, the About page's build line, a sheet's buttons) stays in sight.
Item {
    id: root

    property bool debug: false
    default property alias content: holder.data

    Item {
        id: holder
        objectName: "debugWrapperContent"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: root.debug ? marker.top : parent.bottom
    }
    DebugModeMarker {
        id: marker
        objectName: "debugModeMarker"
        visible: root.debug
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        z: 10000
    }
}
