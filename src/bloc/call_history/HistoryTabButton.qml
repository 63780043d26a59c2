import QtQuick
import QtQuick.Controls
import Telvano.Ui

// A tab of the call history: the selected one sits on a filled green pill.
TabButton {
    id: root

    implicitHeight: 48
    font.family: Styles.openSans
    font.pixelSize: Styles.mediumFontSize
    font.weight: Font.DemiBold
    font.capitalization: Font.MixedCase

    contentItem: PlainText {
        text: root.text
        font: root.font
        color: root.checked ? "white" : AppColors.black60
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.margins: 6
            radius: height / 2
            color: root.checked ? AppColors.green : (root.hovered ? AppColors.searchBackground : "transparent")
        }
    }
}
