import QtQuick
import QtQuick.Controls
import Telvano.Ui

// A 30 x 30 white round button with a green pressed highlight; the tooltip shows above it.
AbstractButton {
    id: root

    property var pressAction: null
    property string glyph: ""
    property real iconSize: 18
    property string toolTip: ""

    implicitWidth: 30
    implicitHeight: 30
    padding: 0
    hoverEnabled: true
    enabled: typeof root.pressAction === "function"
    background: Rectangle {
        radius: width / 2
        color: root.down ? AppColors.green : "white"
    }
    contentItem: MaterialIcon {
        text: root.glyph
        size: root.iconSize
        color: AppColors.black85
    }
    PlainToolTip {
        shown: root.hovered && root.toolTip.length > 0
        text: root.toolTip
    }
    onClicked: {
        const run = root.pressAction;
        run();
    }
}
