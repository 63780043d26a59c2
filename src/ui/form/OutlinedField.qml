import QtQuick
import Telvano.Ui

// The outlined look of the sign-in fields: 4-pixel corners, a green 1-pixel outline and
// floating label while focused, a leading Material icon in near black. A tap anywhere
// outside the field ends the editing.
FormField {
    id: root

    property string leadingIcon: "\ue7fd" // person
    property real verticalPadding: 16

    input.leftPadding: 8 + 32
    input.rightPadding: 8
    input.topPadding: root.verticalPadding
    input.bottomPadding: root.verticalPadding
    input.font.pixelSize: 16
    input.placeholderText: input.activeFocus || input.text.length > 0 || root.label.length === 0 ? root.hint : root.label
    input.background: Rectangle {
        implicitHeight: 48
        radius: 4
        color: "transparent"
        border.width: 1
        border.color: root.hasError ? "#B00020" : root.input.activeFocus ? AppColors.green : Qt.rgba(0, 0, 0, 0.38)

        PlainText {
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            text: root.leadingIcon
            font.family: Styles.materialIcons
            font.pixelSize: 24
            color: AppColors.nearBlack
        }
        Rectangle {
            objectName: "floatingLabel"
            visible: root.label.length > 0 && (root.input.activeFocus || root.input.text.length > 0)
            x: 8
            y: -height / 2
            width: floating.implicitWidth + 8
            height: floating.implicitHeight
            color: "white"
            PlainText {
                id: floating
                anchors.centerIn: parent
                text: root.label
                font.pixelSize: 12
                color: root.hasError ? "#B00020" : root.input.activeFocus ? AppColors.green : AppColors.black60
            }
        }
    }

    TapOutsideUnfocus {
        target: root.input
    }
}
