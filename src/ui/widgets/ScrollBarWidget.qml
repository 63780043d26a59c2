import QtQuick
import QtQuick.Controls

// A vertical scroll view whose scroll bar is always visible.
ScrollView {
    id: root

    ScrollBar.vertical.policy: ScrollBar.AlwaysOn
    contentWidth: availableWidth
}
