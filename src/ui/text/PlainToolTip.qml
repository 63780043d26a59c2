import QtQuick
import QtQuick.Controls

// A tooltip that shows its text as it stands. Names come from customers and colleagues:
// markup in them must neither style the text nor load pictures from elsewhere. It shows while
// `shown` and only while the control it belongs to is shown: a popup stays up by itself when
// its control is hidden (a call's button that the next stage of the call takes away).
ToolTip {
    id: root

    property bool shown: false

    visible: root.shown && root.parent !== null && root.parent.visible
    // Above the control, centred on it: a tooltip under the pointer would take the presses
    // meant for what lies beneath it (the mouse's back button on a page's link).
    x: root.parent ? Math.round((root.parent.width - root.implicitWidth) / 2) : 0
    y: -root.implicitHeight - 3

    contentItem: Text {
        text: root.text
        textFormat: Text.PlainText
        font: root.font
        wrapMode: Text.Wrap
        color: "white"
    }
}
