import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// The white app bar of the chat pages: a 34-wide leading area, the title in black at 75 %,
// the actions, and below them a strip that slides open over 300 ms while `isExpanded`.
ToolBar {
    id: root

    property Component title: null
    property Component leading: null
    property alias actions: actionRow.data
    property Component expandedChild: null
    property bool isExpanded: false
    property real expandedHeight: 35
    readonly property real preferredHeight: 56 + (root.isExpanded ? root.expandedHeight : 0)

    property real openHeight: root.isExpanded ? root.expandedHeight : 0
    Behavior on openHeight {
        NumberAnimation {
            duration: 300
        }
    }

    implicitHeight: 56 + root.openHeight
    padding: 0
    background: Rectangle {
        color: "white"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            spacing: 0
            Loader {
                Layout.preferredWidth: 34
                sourceComponent: root.leading
            }
            Loader {
                Layout.fillWidth: true
                sourceComponent: root.title
            }
            Row {
                id: actionRow
            }
        }
        Item {
            id: strip
            objectName: "appBarStrip"
            Layout.fillWidth: true
            Layout.preferredHeight: root.openHeight
            clip: true
            Loader {
                anchors.fill: parent
                sourceComponent: root.expandedChild
            }
        }
    }
}
