pragma ComponentBehavior: Bound

import QtQuick
import Telvano.Ui
import Telvano.Voip
import Telvano.ClientsOnSite
import Telvano.ContactPageClientAction

// The visitors page of the main page's navigation: who is on the account's sites right now,
// the page each one is reading and for how long. It asks its controller for the list when it
// is shown; a failed load shows the alert once each time the page enters the error state.
// A row's actions open the client form and the client picker on the app's navigator; a
// client saved there reads the list again.
Item {
    id: root

    objectName: "clientsOnSiteView"

    required property ClientsOnSiteBloc clientsOnSiteBloc
    required property VoIPBloc voipBloc
    required property AppNavigator navigator
    readonly property clientsOnSiteState visitorsState: root.clientsOnSiteBloc.state
    readonly property int status: root.visitorsState.status
    readonly property list<clientOnSiteRow> rows: root.visitorsState.visitors

    Component.onCompleted: root.clientsOnSiteBloc.load()

    PresentedSnackBars {
        controller: root.clientsOnSiteBloc
        host: root
    }

    ClientCardActions {
        id: clientCards
        navigator: root.navigator
        callerBloc: root.clientsOnSiteBloc
        crmIntegrationExists: root.visitorsState.crmIntegrationExists
        projectId: root.visitorsState.projectId
        onSaved: root.clientsOnSiteBloc.load()
    }

    LoadingView {
        objectName: "clientsOnSiteLoading"
        anchors.centerIn: parent
        visible: root.status === ClientsOnSiteState.Loading
    }

    ErrorPage {
        objectName: "clientsOnSiteError"
        anchors.fill: parent
        visible: root.status === ClientsOnSiteState.Error
        message: root.visitorsState.error
        reloadAction: () => root.clientsOnSiteBloc.load()
    }

    EmptyPage {
        objectName: "clientsOnSiteEmpty"
        anchors.fill: parent
        visible: root.status === ClientsOnSiteState.Loaded && root.rows.length === 0
        key: qsTr("Everyone is resting.")
    }

    SliverExpandableList {
        id: list
        objectName: "clientsOnSiteList"
        anchors.fill: parent
        visible: root.status === ClientsOnSiteState.Loaded && root.rows.length > 0
        model: root.rows
        topMargin: 4
        bottomMargin: 4
        delegate: ClientOnSiteTile {
            id: tile
            required property int index
            required property clientOnSiteRow modelData
            width: list.width
            row: tile.modelData
            voipBloc: root.voipBloc
            cardActions: clientCards
            isExpanded: list.expandedIndex === tile.index
            showSeparator: tile.index < root.rows.length - 1
            onTapped: list.toggle(tile.index)
        }
    }
}
