pragma ComponentBehavior: Bound

import QtQuick
import Telvano.Ui

// The box of a section with nothing in the period.
Rectangle {
    implicitHeight: 48
    radius: 6
    color: AppColors.lightGreen
    PlainText {
        anchors.centerIn: parent
        text: qsTr("No data found for selected period")
        font.pixelSize: Styles.mediumFontSize
        color: AppColors.black75
    }
}
