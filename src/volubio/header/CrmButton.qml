import QtQuick
import QtQuick.Controls
import Telvano.Ui

// The header's CRM button: the CRM glyph, green while the dialogue has CRM records, grey
// and inert otherwise.
ToolButton {
    id: root

    required property bool active

    enabled: root.active
    PlainToolTip {
        shown: root.hovered
        text: "CRM"
    }
    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 18
        clip: true
        PlainText {
            anchors.centerIn: parent
            text: "\ue818"
            font.family: Styles.qevIcons
            font.pixelSize: 18
            color: root.active ? "#FF4BAE50" : AppColors.grey
        }
    }
}
