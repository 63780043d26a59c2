import QtQuick
import Telvano.Ui
import Telvano.Voip

// The "Transfer dialog" sheet of the messenger and SMS chats: the contact book of the main
// page in its dialogue-transfer mode. It closes with { toManagerId, message } once the agent
// has chosen a colleague and written the accompanying message; dismissed, with none.
// Opened as a sheet route with contactBookBloc, voipBloc, navigator, phone and dialogId.
BottomSheet {
    id: root

    required property ContactBookBloc contactBookBloc
    required property VoIPBloc voipBloc
    required property AppNavigator navigator
    property string phone
    property string dialogId
    property string searchText

    objectName: "contactBookTransferDialogSheet"
    title: qsTr("Transfer dialog")
    titleVerticalPadding: 10

    ContactBookView {
        anchors.fill: parent
        contactBookBloc: root.contactBookBloc
        voipBloc: root.voipBloc
        navigator: root.navigator
        isTransferDialog: true
        number: root.phone
        dialogId: root.dialogId
        searchText: root.searchText
        onTransferDialogChosen: (toManagerId, message) => root.close({
                toManagerId: toManagerId,
                message: message
            })
    }
}
