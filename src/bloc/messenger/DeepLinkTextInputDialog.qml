import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// The content holds ids of its own, so it is made at once rather than deferred.
// qmllint disable deferred-property-id

// Asks for the first message of a dialogue that a link opens with a client who has none open
// with this agent. "Open" is usable once the text holds more than blanks and hands on the
// trimmed text; "Cancel", Escape or a tap outside close it without effect. The text is
// forgotten whenever it closes.
Popup {
    id: root

    property string dialogId
    property string externalClientId
    readonly property string trimmed: field.text.trim()
    readonly property bool isValid: root.trimmed.length > 0

    signal accepted(string text)

    function ask(dialogId: string, externalClientId: string) {
        root.dialogId = dialogId;
        root.externalClientId = externalClientId;
        field.text = "";
        root.open();
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(root.parent ? root.parent.width - 32 : 480, 480)
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24
    bottomPadding: 8

    onOpened: field.forceActiveFocus()
    onClosed: field.text = ""

    background: Rectangle {
        radius: 8
        color: "white"
    }

    contentItem: ColumnLayout {
        objectName: "deepLinkTextInputDialog"
        spacing: 8

        PlainText {
            Layout.fillWidth: true
            text: qsTr("Enter message text")
            color: AppColors.nearBlack
            font.family: Styles.openSans
            font.pixelSize: Styles.extraLargeFontSize
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
        }
        PlainText {
            Layout.fillWidth: true
            text: qsTr("Enter the text that will be sent when opening the dialog")
            color: AppColors.black60
            font.family: Styles.openSans
            font.pixelSize: Styles.mediumFontSize
            wrapMode: Text.Wrap
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.preferredHeight: Math.min(field.implicitHeight, metrics.height * 6 + field.topPadding + field.bottomPadding)
            TextArea {
                id: field
                objectName: "deepLinkText"
                textFormat: TextEdit.PlainText
                wrapMode: TextArea.Wrap
                placeholderText: qsTr("Enter the text")
                font.family: Styles.openSans
                font.pixelSize: Styles.mediumFontSize
                topInset: 0
                bottomInset: 0
                leftPadding: 12
                rightPadding: 12
                topPadding: 12
                bottomPadding: 12
                background: Rectangle {
                    radius: 4
                    color: "transparent"
                    border.width: field.activeFocus ? 2 : 1
                    border.color: field.activeFocus ? AppColors.green : "#979797"
                }
            }
        }
        FontMetrics {
            id: metrics
            font: field.font
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 0
            CustomButtonWithoutBg {
                objectName: "deepLinkOpen"
                text: qsTr("Open")
                color: AppColors.green
                disabledColor: "#979797"
                active: root.isValid
                pressAction: () => {
                    const text = root.trimmed;
                    root.close();
                    root.accepted(text);
                }
            }
            CustomButtonWithoutBg {
                objectName: "deepLinkCancel"
                text: qsTr("Cancel")
                color: "#EB5757"
                pressAction: () => root.close()
            }
        }
    }
}
