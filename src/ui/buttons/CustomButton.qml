pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import Telvano.Ui

// A filled capsule button. Active exactly when `pressAction` is given; without it the button
// shows the disabled look and takes no taps.
Button {
    id: root

    property color textColor: "white"
    property color backgroundColor: AppColors.green
    property var pressAction: null
    property real minimumWidth: 160
    property real fontSize: 18
    property int fontWeight: Font.Normal

    // A delay above 0 makes the button ignore the taps of that many ms after a tap.
    property int delay: 0
    property bool busy: false

    readonly property bool active: typeof root.pressAction === "function"
    // The Material shadow of a raised button: it rises while hovered and more while pressed;
    // a disabled button lies flat.
    readonly property real shadowElevation: root.down ? root.Material.elevation + 6 : root.hovered ? root.Material.elevation + 2 : root.Material.elevation

    enabled: root.active
    flat: false
    Material.elevation: 1
    leftInset: 5
    rightInset: 5
    topInset: 10
    bottomInset: 10
    leftPadding: 5 + Styles.crmBtnPadding
    rightPadding: 5 + Styles.crmBtnPadding
    topPadding: 18
    bottomPadding: 18
    implicitWidth: Math.max(root.minimumWidth, root.implicitContentWidth + 2 * Styles.crmBtnPadding) + 10
    implicitHeight: Math.max(48, root.implicitContentHeight + 16) + 20

    font.pixelSize: root.fontSize
    font.weight: root.fontWeight
    font.letterSpacing: 0.25
    font.capitalization: Font.MixedCase

    contentItem: PlainText {
        text: root.text
        font: root.font
        color: root.active ? root.textColor : Qt.rgba(0, 0, 0, 0.38)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: 30
        color: root.active ? root.backgroundColor : AppColors.black12
        border.width: 0
        layer.enabled: root.active && root.Material.elevation > 0
        layer.effect: ElevationEffect {
            elevation: root.shadowElevation
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "black"
            opacity: root.down ? 0.12 : root.hovered ? 0.04 : 0
        }
    }

    onClicked: {
        if (!root.active || root.busy)
            return;
        if (root.delay > 0) {
            root.busy = true;
            delayTimer.interval = root.delay;
            delayTimer.restart();
        }
        const run = root.pressAction;
        run();
    }

    Timer {
        id: delayTimer
        onTriggered: root.busy = false
    }
}
