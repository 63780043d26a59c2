import QtQuick
import Telvano.Ui

// The orange "DEBUG MODE" strip (not translated) at the bottom of the application.
Rectangle {
    implicitHeight: row.implicitHeight + 4
    color: AppColors.debugStrip
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        PlainText {
            anchors.verticalCenter: parent.verticalCenter
            text: "\ue868" // bug_report
            font.family: Styles.materialIcons
            font.pixelSize: 14
            color: "white"
        }
        PlainText {
            anchors.verticalCenter: parent.verticalCenter
            text: "DEBUG MODE"
            font.pixelSize: 8
            font.letterSpacing: 0.5
            color: "white"
        }
    }
}
