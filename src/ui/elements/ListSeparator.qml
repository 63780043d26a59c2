import QtQuick
import Telvano.Ui

// The separator between list rows: indented under the text of a tile, not its picture.
Item {
    implicitHeight: Styles.dividerHeight
    implicitWidth: 200
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: Styles.sizeTileTitle
        anchors.rightMargin: Styles.fontSizeLarge
        height: 1
        color: AppColors.black12
    }
}
