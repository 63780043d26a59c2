import QtQuick
import Telvano.Ui

// The kit's "loading" mark. A wait that may last for hours (the connection sought while the
// internet is away) sets `longWait`: its ring then turns in steps a few times a second, as a
// smooth spinner would have the window redrawn at every frame for as long as the wait lasts.
Item {
    id: root

    property bool longWait: false

    implicitWidth: 64
    implicitHeight: 64
    CircularIndicator {
        anchors.centerIn: parent
        visible: !root.longWait
        running: !root.longWait
    }
    SteppedSpinner {
        objectName: "loadingSteps"
        anchors.centerIn: parent
        width: 44
        height: 44
        visible: root.longWait
        running: root.longWait
        color: AppColors.green
        lineWidth: 4
    }
}
