import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.ContactBook

// Not bound components: Qt 6.4 makes no bound component as a list's footer; the linter then
// does not follow this file's id into them.
// qmllint disable unqualified

// The clients tab: the search box over the mini-CRM clients (searched by the service), a row
// per client that opens its actions, and the next page requested when the list reaches its end.
Item {
    id: root

    required property ContactBookBloc contactBookBloc
    required property VoIPBloc voipBloc
    required property AppNavigator navigator
    property bool isPickClient: false
    property string number
    property QtObject callerBloc: null
    property string searchText

    signal searched(string text)
    signal closeRequested

    objectName: "clientsView"

    readonly property contactBookState bookState: root.contactBookBloc.state
    readonly property bool isEmpty: root.bookState.clients.length === 0
    // Set once the end of the list asked for the next page; every new state clears it.
    property bool isFetching: false

    onBookStateChanged: root.isFetching = false

    function fetchNextPage() {
        if (root.isFetching || !root.bookState.hasNextPage)
            return;
        root.isFetching = true;
        root.contactBookBloc.loadNextPage();
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ContactBookSearchBox {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 10
            Layout.bottomMargin: 6
            contactBookBloc: root.contactBookBloc
            togglesSearchMode: true
            text: root.searchText
            onSearched: text => root.searched(text)
        }

        EmptyPage {
            objectName: "clientsEmpty"
            visible: root.isEmpty
            Layout.fillWidth: true
            Layout.fillHeight: true
            key: qsTr("The list of clients is empty. Add the client to your Quorvanta project or contact the administrator.")
        }

        SliverExpandableList {
            id: list
            objectName: "clientsList"
            visible: !root.isEmpty
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: root.bookState.clients
            spacing: 2
            delegate: ClientRow {
                required property int index
                width: ListView.view.width
                rowIndex: index
                contactBookBloc: root.contactBookBloc
                voipBloc: root.voipBloc
                navigator: root.navigator
                isPickClient: root.isPickClient
                pickNumber: root.number
                callerBloc: root.callerBloc
                isExpanded: list.expandedIndex === index
                onToggleRequested: list.toggle(index)
                onCloseRequested: root.closeRequested()
            }
            footer: Item {
                objectName: "clientsNextPage"
                width: list.width
                height: root.bookState.hasNextPage ? 56 : 0
                visible: root.bookState.hasNextPage
                BusyIndicator {
                    anchors.centerIn: parent
                    implicitWidth: 32
                    implicitHeight: 32
                    running: parent.visible
                }
            }
            onAtYEndChanged: {
                if (list.atYEnd && list.contentHeight > list.height)
                    root.fetchNextPage();
            }
        }
    }
}
