import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// One labelled action under an expanded row: the picture over a small centred label, black
// while the pointer is over it, 60 % black otherwise; disabled without an action.
AbstractButton {
    id: root

    property string iconName
    property string label
    // What a press does; none leaves the button disabled.
    property var pressAction: null
    property bool iconGrey: false

    implicitWidth: 72
    implicitHeight: 56
    Layout.fillWidth: true
    Layout.alignment: Qt.AlignTop
    hoverEnabled: true
    enabled: typeof root.pressAction === "function"
    background: null

    contentItem: Column {
        spacing: 2
        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            source: AppIcons.popupMenuIcon(root.iconName)
            size: 28
            color: root.iconGrey || !root.enabled ? AppColors.grey : AppColors.black60
        }
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: root.label
            font.pixelSize: Styles.smallFontSize
            color: !root.enabled ? AppColors.grey : root.hovered ? "black" : AppColors.black60
        }
    }

    onClicked: {
        const action = root.pressAction;
        if (typeof action === "function")
            action();
    }
}
