import QtQuick
import QtQuick.Controls
import Telvano.Ui

// The round icon button at the end of a list row: a menu picture, black when usable and grey
// otherwise, with a tooltip while the pointer rests on it.
AbstractButton {
    id: root

    property string iconName
    property string toolTip
    property bool showToolTip: true

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    padding: 8

    background: Rectangle {
        radius: width / 2
        color: "black"
        opacity: root.down ? 0.12 : root.hovered && root.enabled ? 0.05 : 0
    }
    contentItem: AppIcon {
        source: AppIcons.popupMenuIcon(root.iconName)
        size: 24
        color: root.enabled ? AppColors.nearBlack : AppColors.grey
    }
    PlainToolTip {
        shown: root.showToolTip && root.hovered && root.toolTip.length > 0
        delay: 500
        text: root.toolTip
    }
}
