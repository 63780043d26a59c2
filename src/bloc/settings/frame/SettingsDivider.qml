import QtQuick
import QtQuick.Layouts
import Telvano.Ui

// The thin line that closes a section of a settings page.
Rectangle {
    Layout.fillWidth: true
    Layout.topMargin: 12
    implicitHeight: 1
    color: AppColors.black12
}
