import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Telvano.Ui
import Telvano.MessengerDialog

// The dialogue chat page's stand-in until the chat screen is built: the client's name in the
// app bar and the number of messages loaded, so that the route and its controller can be
// reached from the dialogue list.
Page {
    id: root

    objectName: "messengerDialogView"

    required property MessengerDialogChatBloc messengerDialogChatBloc
    readonly property messengerDialogState chatState: root.messengerDialogChatBloc ? root.messengerDialogChatBloc.state : undefined

    header: ToolBar {
        Material.background: AppColors.green
        Material.foreground: "white"
        Label {
            anchors.fill: parent
            anchors.leftMargin: 16
            verticalAlignment: Text.AlignVCenter
            text: root.chatState.clientName
            color: "white"
            font.pixelSize: Styles.largeFontSize
            elide: Text.ElideRight
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 16
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: root.chatState.status === MessengerDialogState.Loading
            visible: running
        }
        Text {
            objectName: "messengerDialogSummary"
            Layout.fillWidth: true
            visible: root.chatState.status === MessengerDialogState.Loaded
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Translations.format(qsTr("{count} messages"), {
                    "count": root.chatState.chatMessages.length
                })
            font.pixelSize: Styles.mediumFontSize
            color: AppColors.nearBlack
        }
        Text {
            Layout.fillWidth: true
            visible: root.chatState.status === MessengerDialogState.Error
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.chatState.message
            font.pixelSize: Styles.mediumFontSize
            color: AppColors.nearBlack
        }
    }
}
