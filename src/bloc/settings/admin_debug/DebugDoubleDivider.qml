import QtQuick
import QtQuick.Layouts
import Telvano.Ui

// The double rule between the blocks of a debug tab.
ColumnLayout {
    Layout.fillWidth: true
    Layout.topMargin: 8
    Layout.bottomMargin: 8
    spacing: 3
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: AppColors.black60
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: AppColors.black60
    }
}
