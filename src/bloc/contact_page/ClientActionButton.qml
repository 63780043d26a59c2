pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// A round 42 × 42 button with a white icon; grey while its action is not available.
RoundButton {
    id: root

    property string glyph
    property bool available
    property color availableColor
    property string tip

    signal activated

    implicitWidth: 42
    implicitHeight: 42
    padding: 0
    hoverEnabled: true
    Layout.alignment: Qt.AlignHCenter
    background: Rectangle {
        radius: width / 2
        color: root.available ? root.availableColor : AppColors.grey
    }
    contentItem: PlainText {
        text: root.glyph
        font.family: Styles.materialIcons
        font.pixelSize: 22
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    onClicked: root.activated()
    PlainToolTip {
        shown: root.hovered
        delay: 500
        text: root.tip
    }
}
