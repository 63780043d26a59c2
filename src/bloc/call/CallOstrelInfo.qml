import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip

// The visitor-insight panel under the call: a white sheet with rounded top corners for the
// number's CRM card and the visitor's sessions.
Rectangle {
    id: root

    required property voipCall call
    // The number the panels show: the one the page was opened with, then the call's own.
    required property string shownNumber

    implicitHeight: column.implicitHeight + 40
    radius: 16
    color: "white"

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        spacing: 8
        Text {
            text: qsTr("Ostrel")
            font.pixelSize: Styles.largeFontSize
            font.weight: Font.DemiBold
            color: AppColors.nearBlack
        }
        Text {
            objectName: "ostrelNumber"
            text: root.shownNumber
            font.pixelSize: Styles.mediumFontSize
            color: AppColors.black60
        }
    }
}
