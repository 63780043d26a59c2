import QtQuick
import Telvano

Item {
    implicitWidth: 64
    implicitHeight: 64
    CircularIndicator {
        anchors.centerIn: parent
    }
}
