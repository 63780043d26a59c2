import QtQuick
import QtQuick.Controls

// One scrolling tab of the debug screen; its children form a column (16 at the sides) and
// take its width.
Flickable {
    id: root

    default property alias content: column.data

    contentWidth: width
    contentHeight: column.implicitHeight + 24
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column
        x: 16
        y: 12
        width: root.width - 32
        spacing: 0
    }
}
