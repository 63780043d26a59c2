import QtQuick
import QtQuick.Controls
import Telvano.Ui

// Closes a messenger dialogue: the green check-circle icon with the tooltip "Close dialog".
ToolButton {
    id: root

    property var pressAction: null

    implicitWidth: 40
    implicitHeight: 40
    enabled: typeof root.pressAction === "function"
    PlainToolTip {
        shown: root.hovered
        text: qsTr("Close dialog")
    }
    contentItem: MaterialIcon {
        text: "\ue92d" // check_circle_outline
        size: 20
        color: AppColors.green
    }
    onClicked: {
        const run = root.pressAction;
        run();
    }
}
