import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// The accompanying message of a dialogue transfer: "Send" (usable once something is typed)
// closes the dialog with the colleague's messenger id and the message as typed; "Cancel"
// closes it without a result, leaving the colleague list open for another choice.
DialogSurface {
    id: root

    required property string toManagerFio
    required property string toManagerId
    property string message
    readonly property bool isActive: root.message.length > 0

    objectName: "transferDialogModal"
    radius: 10
    width: Math.min(Styles.displayWidth - 40, 420)

    contentItem: ColumnLayout {
        spacing: 12
        Text {
            Layout.fillWidth: true
            text: qsTr("Accompanying message")
            font.pixelSize: Styles.largeFontSize
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            objectName: "transferDialogText"
            Layout.fillWidth: true
            text: Translations.format(qsTr("Accompanying_message_text"), {
                toManagerFio: root.toManagerFio
            })
            wrapMode: Text.Wrap
            font.pixelSize: Styles.mediumFontSize
            color: AppColors.black75
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(messageField.implicitHeight, 3 * messageField.font.pixelSize * 1.6 + 20)
            TextArea {
                id: messageField
                objectName: "transferDialogMessage"
                placeholderText: qsTr("Enter the text")
                wrapMode: TextArea.Wrap
                focus: true
                onTextChanged: root.message = messageField.text
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            PrimaryButton {
                objectName: "transferDialogSend"
                Layout.fillWidth: true
                minimumWidth: 0
                text: qsTr("Send")
                backgroundColor: root.isActive ? AppColors.green : AppColors.grey
                pressAction: root.isActive ? () => root.close({
                        toManagerId: root.toManagerId,
                        message: root.message
                    }) : null
            }
            CancelButton {
                objectName: "transferDialogCancel"
                Layout.fillWidth: true
                minimumWidth: 0
                text: qsTr("Cancel")
                pressAction: () => root.close()
            }
        }
    }
}
