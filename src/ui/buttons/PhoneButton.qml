import QtQuick
import QtQuick.Controls
import Telvano.Ui

// A round button without shadow showing a Material icon.
AbstractButton {
    id: root

    property var pressAction: null
    property string glyph: ""
    property color iconColor: AppColors.black85
    property color backgroundColor: "white"
    property real iconSize: 24
    property real innerPadding: 0
    property string toolTip: ""
    // False where the button lies under a sheet: no tooltip shows over the sheet.
    property bool showToolTip: true

    implicitWidth: 58
    implicitHeight: 58
    enabled: typeof root.pressAction === "function"
    padding: root.innerPadding
    hoverEnabled: true

    background: Rectangle {
        radius: width / 2
        color: root.backgroundColor
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "black"
            opacity: root.down ? 0.12 : root.hovered ? 0.04 : 0
        }
    }
    contentItem: MaterialIcon {
        text: root.glyph
        size: root.iconSize
        color: root.iconColor
    }
    PlainToolTip {
        shown: root.showToolTip && root.hovered && root.toolTip.length > 0
        text: root.toolTip
    }
    onClicked: {
        const run = root.pressAction;
        run();
    }
}
