import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// "Are you sure you want to end the conversation?" with Yes and No side by side.
Dialog {
    id: root

    // The answers are 160 wide (170 with the button's insets) where there is room and share
    // the width of a narrow window.
    readonly property real buttonWidth: Math.min(170, (root.availableWidth - 12) / 2)

    signal confirmed

    objectName: "closeDialogConfirm"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(380, (parent ? parent.width : 380) - 32)
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    contentItem: ColumnLayout {
        spacing: 20
        PlainText {
            objectName: "closeDialogQuestion"
            Layout.fillWidth: true
            Layout.preferredWidth: root.availableWidth
            text: qsTr("Are you sure you want to end the conversation?")
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Styles.largeFontSize
            font.family: "Open Sans"
            color: AppColors.nearBlack
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            PrimaryButton {
                objectName: "closeDialogYes"
                text: qsTr("Yes")
                minimumWidth: root.buttonWidth - 10
                Layout.preferredWidth: root.buttonWidth
                pressAction: () => {
                    root.close();
                    root.confirmed();
                }
            }
            CancelButton {
                objectName: "closeDialogNo"
                text: qsTr("No")
                minimumWidth: root.buttonWidth - 10
                Layout.preferredWidth: root.buttonWidth
                pressAction: () => root.close()
            }
        }
    }
}
