import QtQuick
import QtQuick.Controls
import Telvano.Ui

// A tab of the dialogue list: the selected one is a green pill with white text, the others
// black at 75 %.
TabButton {
    id: root

    width: root.implicitWidth
    implicitWidth: Math.max(64, root.implicitContentWidth + root.leftPadding + root.rightPadding)
    implicitHeight: Styles.sizeTabMenu + 6
    leftPadding: 16
    rightPadding: 16
    font.family: Styles.openSans
    font.pixelSize: Styles.textStyleForTabsIndicator.size
    font.weight: Font.Normal
    font.letterSpacing: 0.25
    font.capitalization: Font.MixedCase

    contentItem: PlainText {
        text: root.text
        font: root.font
        color: root.checked ? "white" : AppColors.black75
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    background: Rectangle {
        implicitHeight: Styles.sizeTabMenu
        radius: height / 2
        color: root.checked ? AppColors.green : (root.hovered ? AppColors.searchBackground : "transparent")
    }
}
