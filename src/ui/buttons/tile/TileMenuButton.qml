import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// One labelled action under an expanded row: the picture over a small centred label, black
// while the pointer is over it, 60 % black otherwise; disabled without an action.
AbstractButton {
    id: root

    property string icon
    property string label
    property var pressAction: null
    property bool iconGrey: false

    implicitWidth: Math.max(64, labelText.implicitWidth + 8)
    implicitHeight: column.implicitHeight + 8
    Layout.fillWidth: true
    Layout.alignment: Qt.AlignTop
    hoverEnabled: true
    enabled: typeof root.pressAction === "function"
    background: null

    contentItem: Column {
        id: column
        spacing: 2
        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            source: AppIcons.popupMenuIcon(root.icon)
            size: 28
            color: root.iconGrey || !root.enabled ? AppColors.grey : AppColors.black60
        }
        Text {
            id: labelText
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: root.label
            font.pixelSize: Styles.smallFontSize
            color: !root.enabled ? AppColors.grey : root.hovered ? "black" : AppColors.black60
        }
    }

    onClicked: root.pressAction()
}
