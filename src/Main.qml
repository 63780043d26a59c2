import QtQuick
import QtQuick.Controls.Material

ApplicationWindow {
    id: root

    width: 400
    height: 710
    visible: true
    title: "Quorvanta Telvano"

    Material.theme: Material.Light
    Material.primary: "#4BAE50"
    Material.accent: "#4BAE50"

    header: ToolBar {
        Label {
            anchors.centerIn: parent
            text: root.title
            color: "white"
            font.pixelSize: 18
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 16

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: true
        }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Sign in")
            highlighted: true
        }
    }
}
