import QtQuick
import Telvano.Ui
import Telvano.Voip

// A contact-book picker as a sheet route over the main page's one contact book: `mode`
// "newCall" ("New call:", colleagues and departments to call; closes after the call starts),
// "transferCall" ("Transfer call:", blind transfer of the current call) or "pickClient"
// ("Select contact", the clients to add `number` to, the form opened for `callerBloc`).
// Opened with contactBookBloc, voipBloc, navigator and the mode's arguments.
BottomSheet {
    id: root

    required property ContactBookBloc contactBookBloc
    required property VoIPBloc voipBloc
    required property AppNavigator navigator
    property string mode: "newCall"
    property string number
    property QtObject callerBloc: null
    property string searchText

    objectName: "contactBookPickerSheet"
    title: root.mode === "pickClient" ? qsTr("Select contact") : root.mode === "transferCall" ? qsTr("Transfer call") + ":" : qsTr("New call") + ":"

    ContactBookView {
        anchors.fill: parent
        contactBookBloc: root.contactBookBloc
        voipBloc: root.voipBloc
        navigator: root.navigator
        isNewCall: root.mode === "newCall"
        isTransferCall: root.mode === "transferCall"
        isPickClient: root.mode === "pickClient"
        number: root.number
        callerBloc: root.callerBloc
        searchText: root.searchText
        onCloseRequested: root.close(undefined)
    }
}
