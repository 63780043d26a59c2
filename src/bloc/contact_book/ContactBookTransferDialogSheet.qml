import QtQuick
import Telvano.Ui
import Telvano.Voip
import Telvano.ContactBook

// Not bound components: the sheet makes the contact book with a Loader, and Qt 6.4's Loader
// makes no bound component; the linter then does not follow this file's id into them.
// qmllint disable unqualified

// The "Transfer dialog" sheet of the messenger and SMS chats, a sheet route: the main page's
// contact book in its dialogue-transfer mode, listing the colleagues. Choosing one opens the
// accompanying message; "Send" there closes this sheet with { toManagerId, message }, which
// the opener passes on for the transfer. Dismissed, the sheet gives no result.
// The opener passes `dialogId` (and the dialogue's `phone` when it has one); the route adds
// the contact book, the telephony controller and the navigator.
TransferDialogSheet {
    id: root

    required property ContactBookBloc contactBookBloc
    required property VoIPBloc voipBloc
    required property AppNavigator navigator
    property string searchText

    objectName: "contactBookTransferDialogSheet"
    // The sheet lists the colleagues as they are now, whoever opened it.
    Component.onCompleted: root.contactBookBloc.refreshEmployees()
    contactBook: Component {
        ContactBookView {
            id: book
            contactBookBloc: root.contactBookBloc
            voipBloc: root.voipBloc
            navigator: root.navigator
            isTransferDialog: true
            number: root.phone
            dialogId: root.dialogId
            searchText: root.searchText
            onSearchTextChanged: root.searchText = book.searchText
            onTransferDialogChosen: (toManagerId, message) => root.close({
                    "toManagerId": toManagerId,
                    "message": message
                })
        }
    }
}
