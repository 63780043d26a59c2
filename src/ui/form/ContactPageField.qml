import QtQuick
import QtQuick.Controls
import Telvano.Ui

// A field of the contact editor: underlined, the label in capitals always above the text,
// at most 50 characters, validated on every edit.
FormField {
    id: root

    property string leadingIcon: "\ue7fd"
    property Component menu: null
    property bool autofocus: false

    maximumLength: 50
    autoValidate: true
    input.leftPadding: 30
    input.topPadding: 24
    input.bottomPadding: 16
    input.color: AppColors.black75
    input.font.pixelSize: Styles.mediumFontSize
    input.focus: root.autofocus
    input.rightPadding: root.menu ? 40 : 0
    input.background: Item {
        implicitHeight: 56
        PlainText {
            x: 30
            y: 2
            text: (Translations.language.length >= 0 ? Translations.translate(root.label) : "").toUpperCase()
            font.pixelSize: 12
            color: AppColors.black75
        }
        PlainText {
            x: 0
            y: 20
            text: root.leadingIcon
            font.family: Styles.materialIcons
            font.pixelSize: 18
            color: AppColors.black60
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: root.input.activeFocus ? AppColors.green : AppColors.black12
        }
    }

    Loader {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: root.menu
    }
    Component.onCompleted: {
        if (root.autofocus)
            root.input.forceActiveFocus();
    }
}
