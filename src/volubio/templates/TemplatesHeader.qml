pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Telvano.Ui

// The header of the templates sheet: "Close" at the left, the title in the middle and, when
// the service offers languages, a language filter at the right ("All", a divider, then the
// codes as the service gives them).
Item {
    id: root

    required property var languages // the service's language codes
    required property string selected

    signal languageSelected(string language)
    signal closeRequested

    implicitHeight: 40

    Button {
        id: closeButton
        objectName: "templatesClose"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        flat: true
        text: qsTr("Close")
        font.pixelSize: Styles.largeFontSize
        font.capitalization: Font.MixedCase
        Material.foreground: "#FF59B75C"
        onClicked: root.closeRequested()
    }
    // Centred on the sheet, as wide as the room between the two buttons allows.
    PlainText {
        objectName: "templatesTitle"
        anchors.centerIn: parent
        width: parent.width - 2 * (Math.max(closeButton.width, languageButton.width) + 4)
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: qsTr("Response templates")
        font.pixelSize: Styles.largeFontSize
        font.weight: Font.DemiBold
        color: AppColors.nearBlack
    }
    ToolButton {
        id: languageButton
        objectName: "languageButton"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: root.languages.length > 0
        contentItem: MaterialIcon {
            text: "\ue894" // language
            color: AppColors.grey
        }
        onClicked: menu.open()

        Menu {
            id: menu
            objectName: "languageMenu"
            y: parent.height

            LanguageItem {
                value: "all"
                selected: root.selected
                onTriggered: root.languageSelected("all")
            }
            MenuSeparator {}
            Repeater {
                model: root.languages
                delegate: LanguageItem {
                    required property string modelData
                    value: modelData
                    selected: root.selected
                    onTriggered: root.languageSelected(modelData)
                }
            }
        }
    }
}
