import QtQuick
import Telvano.Ui

Item {
    implicitWidth: 64
    implicitHeight: 64
    CircularIndicator {
        anchors.centerIn: parent
    }
}
