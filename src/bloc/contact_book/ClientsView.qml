import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip

// The clients tab: the search box over the mini-CRM clients (searched by the service), a row
// per client that opens its actions, and the next page requested when the list reaches its end.
Item {
    id: root

    required property ContactBookBloc contactBookBloc
    required property VoIPBloc voipBloc
    property bool isPickClient: false
    property string number
    property string searchText

    signal searched(string text)
    signal openClientRequested(double clientId)
    signal editClientRequested(double clientId, string number)
    signal messageRequested(string phone, string googleClientId)
    signal insideInfoRequested(string clientId, string number)
    signal addToClientRequested(double clientId, string number)

    objectName: "clientsView"

    readonly property bool projectHasNoClients: root.contactBookBloc.state.clientsTotal === 0
                                                && root.contactBookBloc.state.search.length === 0
    readonly property bool isEmpty: root.contactBookBloc.state.clients.length === 0
    // Set once the end of the list asked for the next page; every new state clears it.
    property bool isFetching: false

    Connections {
        target: root.contactBookBloc
        function onStateChanged() {
            root.isFetching = false;
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ContactBookSearchBox {
            Layout.fillWidth: true
            Layout.margins: 10
            contactBookBloc: root.contactBookBloc
            togglesSearchMode: true
            text: root.searchText
            onSearched: text => root.searched(text)
        }

        EmptyPage {
            objectName: "clientsEmpty"
            visible: root.projectHasNoClients || root.isEmpty
            Layout.fillWidth: true
            Layout.fillHeight: true
            key: qsTr("The list of clients is empty. Add the client to your Quorvanta project or contact the administrator.")
        }

        SliverExpandableList {
            id: list
            objectName: "clientsList"
            visible: !root.projectHasNoClients && !root.isEmpty
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: root.contactBookBloc.state.clients
            delegate: ClientRow {
                required property int index
                width: ListView.view.width
                contactBookBloc: root.contactBookBloc
                voipBloc: root.voipBloc
                isPickClient: root.isPickClient
                pickNumber: root.number
                isExpanded: list.expandedIndex === index
                onTapped: list.toggle(index)
                onOpenClientRequested: id => root.openClientRequested(id)
                onEditClientRequested: (id, number) => root.editClientRequested(id, number)
                onMessageRequested: (phone, googleClientId) => root.messageRequested(phone, googleClientId)
                onInsideInfoRequested: (clientId, number) => root.insideInfoRequested(clientId, number)
                onAddToClientRequested: (id, number) => root.addToClientRequested(id, number)
            }
            footer: Item {
                objectName: "clientsNextPage"
                width: ListView.view ? ListView.view.width : 0
                height: root.contactBookBloc.state.hasNextPage ? 56 : 0
                visible: root.contactBookBloc.state.hasNextPage
                BusyIndicator {
                    anchors.centerIn: parent
                    running: parent.visible
                }
            }
            onAtYEndChanged: {
                if (list.atYEnd && list.contentHeight > list.height && !root.isFetching) {
                    root.isFetching = true;
                    root.contactBookBloc.loadNextPage();
                }
            }
        }
    }
}
