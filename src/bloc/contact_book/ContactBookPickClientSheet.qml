import QtQuick
import Telvano.Ui
import Telvano.Voip
import Telvano.ContactBook

// Not bound components: the sheet makes the contact book with a Loader, and Qt 6.4's Loader
// makes no bound component; the linter then does not follow this file's id into them.
// qmllint disable unqualified

// The "Select contact" sheet that adds a number to an existing client, a sheet route: the
// main page's contact book listing the clients, each with an add button that opens the
// client form with `phone` as a new number and closes the sheet. The opener passes `phone`
// and the controller that asked (`bloc`, reloaded after the form saves); the route adds the
// contact book, the telephony controller and the navigator.
AddContactToExistingSheet {
    id: root

    required property ContactBookBloc contactBookBloc
    required property VoIPBloc voipBloc
    required property AppNavigator navigator

    objectName: "contactBookPickClientSheet"
    contactBook: Component {
        ContactBookView {
            id: book
            contactBookBloc: root.contactBookBloc
            voipBloc: root.voipBloc
            navigator: root.navigator
            isPickClient: true
            number: root.phone
            callerBloc: root.bloc
            searchText: root.searchText
            onSearchTextChanged: root.searchText = book.searchText
            onCloseRequested: root.close(undefined)
        }
    }
}
