import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.ContactBook

// The content holds ids of its own, so it is made at once rather than deferred.
// qmllint disable deferred-property-id

// The accompanying message of a dialogue transfer, a dialog route ("TransferDialogModal",
// opened with toManagerFio and toManagerId). "Send" (usable once anything is typed, spaces
// too) closes it with { toManagerId, message } as typed; "Cancel" closes it without a
// result, leaving the colleague list open for another choice.
DialogSurface {
    id: root

    required property string toManagerFio
    required property string toManagerId
    property string message
    readonly property bool isActive: root.message.length > 0

    objectName: "transferDialogModal"
    radius: 10
    implicitWidth: Math.min(Styles.displayWidth - 40, 420)

    contentItem: ColumnLayout {
        spacing: 12
        PlainText {
            Layout.fillWidth: true
            text: qsTr("Accompanying message")
            font.pixelSize: Styles.largeFontSize
            font.weight: Font.DemiBold
            color: AppColors.nearBlack
            horizontalAlignment: Text.AlignLeft
        }
        PlainText {
            objectName: "transferDialogText"
            Layout.fillWidth: true
            text: Translations.format(qsTr("Accompanying_message_text"), {
                "toManagerFio": root.toManagerFio
            })
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Styles.mediumFontSize
            color: AppColors.black75
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(Math.max(messageField.implicitHeight, 44), 3 * messageField.font.pixelSize * 1.5 + 20)
            radius: 4
            color: "white"
            border.width: messageField.activeFocus ? 2 : 1
            border.color: messageField.activeFocus ? AppColors.green : AppColors.grey
            ScrollView {
                anchors.fill: parent
                anchors.margins: 1
                TextArea {
                    id: messageField
                    objectName: "transferDialogMessage"
                    textFormat: TextEdit.PlainText
                    placeholderText: qsTr("Enter the text")
                    wrapMode: TextArea.Wrap
                    background: null
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 8
                    bottomPadding: 8
                    font.pixelSize: Styles.mediumFontSize
                    focus: true
                    onTextChanged: root.message = messageField.text
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 12
            PrimaryButton {
                objectName: "transferDialogSend"
                Layout.fillWidth: true
                minimumWidth: 0
                fontSize: 16
                text: qsTr("Send")
                backgroundColor: root.isActive ? AppColors.green : AppColors.grey
                pressAction: root.isActive ? () => root.close({
                        "toManagerId": root.toManagerId,
                        "message": root.message
                    }) : null
            }
            WarningButton {
                objectName: "transferDialogCancel"
                Layout.fillWidth: true
                minimumWidth: 0
                fontSize: 16
                text: qsTr("Cancel")
                backgroundColor: AppColors.red
                pressAction: () => root.close(undefined)
            }
        }
    }
}
