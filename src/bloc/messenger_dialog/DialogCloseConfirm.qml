import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// "Are you sure you want to end the conversation?" with Yes and No side by side.
Dialog {
    id: root

    signal confirmed

    objectName: "closeDialogConfirm"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(380, (parent ? parent.width : 380) - 32)
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    contentItem: ColumnLayout {
        spacing: 20
        Text {
            Layout.fillWidth: true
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
                minimumWidth: 140
                pressAction: () => {
                    root.close();
                    root.confirmed();
                }
            }
            CancelButton {
                objectName: "closeDialogNo"
                text: qsTr("No")
                minimumWidth: 140
                pressAction: () => root.close()
            }
        }
    }
}
