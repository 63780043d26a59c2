import QtQuick
import QtQuick.Controls
import Telvano.Ui

// The sign-in password: at most 120 characters, hidden at first; the eye button toggles
// hidden and shown (the state stays in the field). Enter submits.
OutlinedField {
    id: root

    property bool hidden: true

    leadingIcon: "\ue897" // lock
    maximumLength: 120
    verticalPadding: 14
    echoMode: root.hidden ? TextInput.Password : TextInput.Normal
    input.rightPadding: 8 + 36

    ToolButton {
        objectName: "passwordEye"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 36
        implicitHeight: 36
        focusPolicy: Qt.NoFocus
        background: null
        contentItem: PlainText {
            // Open eye while hidden, crossed-out eye while shown.
            text: root.hidden ? "\ue8f4" : "\ue8f5"
            font.family: Styles.materialIcons
            font.pixelSize: 24
            color: AppColors.nearBlack
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        Accessible.name: root.hidden ? qsTr("Show password") : qsTr("Hide password")
        onClicked: root.hidden = !root.hidden
    }
}
