import QtQuick
import QtQuick.Controls

// A tooltip that shows its text as it stands. Names come from customers and colleagues:
// markup in them must neither style the text nor load pictures from elsewhere.
ToolTip {
    id: root

    contentItem: Text {
        text: root.text
        textFormat: Text.PlainText
        font: root.font
        wrapMode: Text.Wrap
        color: "white"
    }
}
