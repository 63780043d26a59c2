import QtQuick
import QtQuick.Controls

// A lazily built list in which at most one row is open. Delegates read `expanded` and call
// `toggle()`; the open row is remembered by index.
ListView {
    id: root

    property int expandedIndex: -1

    function toggle(index) {
        root.expandedIndex = root.expandedIndex === index ? -1 : index;
    }

    clip: true
    reuseItems: false
    ScrollBar.vertical: ScrollBar {}
}
