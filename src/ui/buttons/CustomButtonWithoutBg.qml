import QtQuick
import QtQuick.Controls
import Telvano.Ui

// A transparent text button of at least 160 x 48. Takes taps only while `active` and an
// action is given; the label shows `color` or, while inactive, `disabledColor`.
Button {
    id: root

    property color color: AppColors.green
    property color disabledColor: AppColors.grey
    property var pressAction: null
    property bool active: true
    property real fontSize: Styles.mediumFontSize

    enabled: root.active && typeof root.pressAction === "function"
    flat: true
    leftInset: 5
    rightInset: 5
    topInset: 10
    bottomInset: 10
    leftPadding: 5
    rightPadding: 5
    topPadding: 18
    bottomPadding: 18
    implicitWidth: Math.max(160, root.implicitContentWidth) + 10
    implicitHeight: Math.max(48, root.implicitContentHeight + 16) + 20

    font.pixelSize: root.fontSize
    font.weight: Font.Normal
    font.letterSpacing: 0.25
    font.capitalization: Font.MixedCase

    contentItem: PlainText {
        text: root.text
        font: root.font
        color: root.active ? root.color : root.disabledColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: 30
        color: "black"
        opacity: root.down ? 0.08 : root.hovered ? 0.03 : 0
    }

    onClicked: {
        if (!root.enabled)
            return;
        const run = root.pressAction;
        run();
    }
}
