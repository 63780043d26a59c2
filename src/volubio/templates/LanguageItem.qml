import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// One row of the language menu: a check sign on the chosen value, then "All" for "all" or
// the language code exactly as the service gives it.
MenuItem {
    id: root

    required property string value
    required property string selected

    objectName: "languageItem_" + root.value
    implicitHeight: 48
    contentItem: RowLayout {
        spacing: 8
        MaterialIcon {
            Layout.preferredWidth: 16
            text: "\ue5ca" // check
            size: 16
            color: AppColors.nearBlack
            opacity: root.value === root.selected ? 1 : 0
        }
        PlainText {
            Layout.fillWidth: true
            text: root.value === "all" ? qsTr("All") : root.value
            font.pixelSize: Styles.mediumFontSize
            color: AppColors.nearBlack
        }
    }
}
