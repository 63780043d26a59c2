import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// The content item names its parts; it is made at once, which is what this view wants.
// qmllint disable deferred-property-id

// One row of the drawer's menu: an icon in a 32-wide box, the label, an optional subtitle in
// the status colour and, when selected, a check and a tint of the status colour.
ItemDelegate {
    id: root

    property string label
    property string subtitle
    property color labelColor: "#263238"
    property color statusColor: "transparent"
    property bool selected: false
    default property alias leading: iconBox.data

    implicitHeight: root.subtitle.length > 0 ? 56 : 44
    leftPadding: 16
    rightPadding: 16
    hoverEnabled: true

    background: Rectangle {
        color: root.selected ? Qt.rgba(root.statusColor.r, root.statusColor.g, root.statusColor.b, 0.15) : root.hovered && root.enabled ? "#0A000000" : "transparent"
    }
    contentItem: RowLayout {
        spacing: 16
        Item {
            id: iconBox
            Layout.preferredWidth: 32
            Layout.fillHeight: true
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            PlainText {
                Layout.fillWidth: true
                text: root.label
                color: root.enabled ? root.labelColor : AppColors.grey
                font.pixelSize: Styles.mediumFontSize
                elide: Text.ElideRight
            }
            PlainText {
                objectName: "menuSubtitle"
                Layout.fillWidth: true
                visible: root.subtitle.length > 0
                text: root.subtitle
                color: root.statusColor
                font.pixelSize: Styles.smallFontSize
                elide: Text.ElideRight
            }
        }
        MaterialIcon {
            visible: root.selected
            text: "\ue5ca" // check
            size: 20
            color: root.statusColor
        }
    }
}
