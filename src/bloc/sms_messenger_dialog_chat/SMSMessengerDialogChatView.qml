import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Telvano.Ui
import Telvano.MessengerDialog
import Telvano.SmsMessengerDialogChat

// The SMS chat page's stand-in until the SMS chat screen is built: whether SMS can be sent,
// and how many messages the phone number's dialogue holds.
Page {
    id: root

    objectName: "smsMessengerDialogChatView"

    required property SMSMessengerDialogChatBloc smsMessengerDialogChatBloc
    readonly property smsMessengerDialogChatState chatState: root.smsMessengerDialogChatBloc ? root.smsMessengerDialogChatBloc.state : undefined

    header: ToolBar {
        Material.background: AppColors.green
        Material.foreground: "white"
        Label {
            anchors.fill: parent
            anchors.leftMargin: 16
            verticalAlignment: Text.AlignVCenter
            text: qsTr("SMS")
            color: "white"
            font.pixelSize: Styles.largeFontSize
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 16
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: root.chatState.status === SMSMessengerDialogChatState.Loading
                     || (root.chatState.status === SMSMessengerDialogChatState.Enabled && root.chatState.isEnabled)
            visible: running
        }
        Text {
            objectName: "smsChatSummary"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: Styles.mediumFontSize
            color: AppColors.nearBlack
            text: {
                if (root.chatState.status === SMSMessengerDialogChatState.Enabled && !root.chatState.isEnabled)
                    return qsTr("There are no numbers in the project that support sending SMS. Please activate at least 1 number in your Quorvanta account or contact the project administrator.");
                if (root.chatState.status === SMSMessengerDialogChatState.Error)
                    return root.chatState.error;
                if (root.chatState.status === SMSMessengerDialogChatState.Loaded && !root.chatState.hasDialog
                        && root.chatState.usableNumbers.length === 0)
                    return qsTr("No available numbers for sending SMS. Contact your administrator");
                if (root.chatState.status === SMSMessengerDialogChatState.Loaded)
                    return Translations.format(qsTr("{count} messages"), {
                        "count": root.chatState.chatMessages.length // qmllint disable type
                    });
                return "";
            }
        }
    }
}
