import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Messenger

// An account without a messenger manager: what to do to start, and the three integration
// pages of this project.
Item {
    id: root

    required property MessengerBloc messengerBloc

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(root.width - 32, 400)
        spacing: 16

        SvgPicture {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 200
            Layout.preferredHeight: 160
            source: "assets/images/zarov/zarov_doesnt_know.svg"
            fit: SvgPicture.Contain
        }
        PlainText {
            objectName: "messengerNoVeskIdText"
            Layout.fillWidth: true
            text: qsTr("To get started with Quorvanta Omnichannel Messenger — activate at least one integration with the messenger in the Integrations section of Quorvanta: ")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: AppColors.nearBlack
            font.family: Styles.openSans
            font.pixelSize: Styles.mediumFontSize
        }
        HyperlinkButton {
            objectName: "integrationTelegram"
            Layout.alignment: Qt.AlignHCenter
            text: "Telegram"
            fontSize: 14
            url: root.messengerBloc.integrationLink("telegram")
        }
        HyperlinkButton {
            objectName: "integrationViber"
            Layout.alignment: Qt.AlignHCenter
            text: "Viber"
            fontSize: 14
            url: root.messengerBloc.integrationLink("viber")
        }
        HyperlinkButton {
            objectName: "integrationMessenger"
            Layout.alignment: Qt.AlignHCenter
            text: "Messenger"
            fontSize: 14
            url: root.messengerBloc.integrationLink("messenger")
        }
    }
}
