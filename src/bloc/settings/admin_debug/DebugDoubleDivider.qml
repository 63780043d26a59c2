import QtQuick
import Telvano.Ui

// The double rule between the blocks of a debug tab.
Item {
    width: parent ? parent.width : 0
    implicitHeight: 20

    Rectangle {
        y: 8
        width: parent.width
        height: 1
        color: AppColors.black60
    }
    Rectangle {
        y: 11
        width: parent.width
        height: 1
        color: AppColors.black60
    }
}
