import QtQuick
import QtQuick.Layouts

// The labelled actions of an expanded row in one line, spread with equal space between them,
// aligned at their tops, at most 450 wide.
Item {
    id: root

    default property alias children: row.data

    implicitHeight: row.implicitHeight
    implicitWidth: 450

    RowLayout {
        id: row
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width, 450)
        spacing: 0
    }
}
