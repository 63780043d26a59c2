import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.ContactBook

// Not bound components: Qt 6.4's Loader makes no bound component, and the tabs are loaded; the
// linter then does not follow this file's id into them.
// qmllint disable unqualified

// The contact book: the contacts tab of the main page and, in a narrower mode, the body of
// every contact-book picker (at most one of isPickClient, isNewCall, isTransferCall,
// isTransferDialog is set; none is the main tab). Every instance works with the main page's
// one ContactBookBloc. A picker's host closes itself on closeRequested() and, for a dialogue
// transfer, takes transferDialogChosen().
Item {
    id: root

    required property ContactBookBloc contactBookBloc
    required property VoIPBloc voipBloc
    required property AppNavigator navigator
    property bool isPickClient: false
    property bool isNewCall: false
    property bool isTransferCall: false
    property bool isTransferDialog: false
    readonly property bool isMain: !root.isPickClient && !root.isNewCall && !root.isTransferCall && !root.isTransferDialog
    // The number being handled: added to the chosen client, or the dialogue's phone.
    property string number
    property string dialogId
    // The controller of the page that opened the picker, handed on to the client form.
    property QtObject callerBloc: null
    // The search box text, shared by the tabs and kept by the host sheet while it is open.
    property string searchText

    signal closeRequested
    signal transferDialogChosen(string toManagerId, string message)

    objectName: "contactBookView"

    // The tabs of the mode, in their order.
    readonly property list<string> tabs: root.isPickClient ? ["clients"] : root.isTransferDialog ? ["employees"] : root.isMain ? ["clients", "employees", "departments"] : ["employees", "departments"]
    readonly property contactBookState bookState: root.contactBookBloc.state
    readonly property bool isLoaded: root.bookState.status === ContactBookState.Loaded
    readonly property bool isError: root.bookState.status === ContactBookState.Error

    function tabTitle(kind: string): string {
        return kind === "clients" ? qsTr("Clients") : kind === "employees" ? qsTr("Employees") : qsTr("Departments");
    }

    // The main tab drops a search that a picker left in the shared controller.
    Timer {
        id: searchReset
        interval: 0
        onTriggered: {
            if (root.isMain && root.isLoaded && root.bookState.search.length > 0 && root.searchText.length === 0)
                root.contactBookBloc.search("");
        }
    }
    Component.onCompleted: searchReset.start()
    onIsLoadedChanged: searchReset.start()
    // The tab stays made under a page pushed over it (the call page, a chat) whose picker may
    // have searched and told the controller its own tab: back in view, the tab shows the whole
    // book again and tells the controller which of its tabs is shown.
    onVisibleChanged: {
        if (!root.visible || !root.isMain)
            return;
        searchReset.start();
        tabReport.start();
    }
    // The same when such a page goes before it has fully risen in: the tab was drawn under it
    // all along, so it never left the view.
    property bool coveredByPage: false
    Connections {
        target: root.navigator
        enabled: root.isMain
        function onRoutesChanged() {
            // A route's kind: 0 is a page (a dialog or a sheet leaves the tab in view).
            if (root.navigator.depth > 1 && root.navigator.current().kind === 0) {
                root.coveredByPage = true;
            } else if (root.navigator.depth === 1 && root.coveredByPage) {
                root.coveredByPage = false;
                searchReset.start();
                tabReport.start();
            }
        }
    }

    // The alert of a failed load, once each time the error state is entered.
    PresentedSnackBars {
        controller: root.contactBookBloc
        host: root
    }

    LoadingView {
        anchors.fill: parent
        visible: root.bookState.status === ContactBookState.Loading
    }

    ErrorPage {
        objectName: "contactBookError"
        anchors.fill: parent
        visible: root.isError
        message: root.bookState.message
        reloadAction: () => root.contactBookBloc.reload()
    }

    ColumnLayout {
        anchors.fill: parent
        visible: root.isLoaded
        spacing: 0

        TabBar {
            id: tabBar
            objectName: "contactBookTabs"
            Layout.fillWidth: true
            Layout.topMargin: root.tabs.length > 1 ? 10 : 0
            visible: root.tabs.length > 1
            Material.accent: AppColors.green
            background: Rectangle {
                color: "white"
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: AppColors.black12
                }
            }
            Repeater {
                model: root.tabs
                TabButton {
                    id: tabButton
                    required property string modelData
                    objectName: tabButton.modelData + "Tab"
                    text: root.tabTitle(tabButton.modelData)
                    font.pixelSize: Styles.mediumFontSize
                    font.weight: Font.DemiBold
                    font.capitalization: Font.MixedCase
                }
            }
            onCurrentIndexChanged: tabReport.restart()
        }

        // The controller keeps the index of the tab shown, once a change has settled.
        Timer {
            id: tabReport
            interval: 0
            onTriggered: root.contactBookBloc.changeMainTab(tabBar.currentIndex)
        }
        Component.onCompleted: tabReport.start()

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabBar.currentIndex

            Repeater {
                model: root.tabs
                Loader {
                    id: page
                    required property string modelData
                    active: root.isLoaded
                    sourceComponent: {
                        if (page.modelData === "clients")
                            return root.bookState.hasClientsError ? tabError : clientsPage;
                        if (page.modelData === "employees")
                            return root.bookState.hasEmployeesError ? tabError : employeesPage;
                        return root.bookState.hasDepartmentsError ? tabError : departmentsPage;
                    }
                }
            }
        }
    }

    Component {
        id: tabError
        ErrorPage {
            objectName: "contactBookTabError"
            reloadAction: () => root.contactBookBloc.reload()
        }
    }
    Component {
        id: clientsPage
        ClientsView {
            contactBookBloc: root.contactBookBloc
            voipBloc: root.voipBloc
            navigator: root.navigator
            isPickClient: root.isPickClient
            number: root.number
            callerBloc: root.callerBloc
            searchText: root.searchText
            onSearched: text => root.searchText = text
            onCloseRequested: root.closeRequested()
        }
    }
    Component {
        id: employeesPage
        EmployeesView {
            contactBookBloc: root.contactBookBloc
            voipBloc: root.voipBloc
            isTransferCall: root.isTransferCall
            isNewCall: root.isNewCall
            isTransferDialog: root.isTransferDialog
            dialogId: root.dialogId
            searchText: root.searchText
            onSearched: text => root.searchText = text
            onCloseRequested: root.closeRequested()
            onOpenEmployeeRequested: extension => ContactBookPages.openEmployee(root.navigator, root.contactBookBloc, extension, root.isTransferCall, root.isNewCall)
            onTransferDialogRequested: (name, veskId) => transferModal.open({
                    "toManagerFio": name,
                    "toManagerId": veskId
                })
        }
    }
    Component {
        id: departmentsPage
        DepartmentsView {
            contactBookBloc: root.contactBookBloc
            voipBloc: root.voipBloc
            isTransferCall: root.isTransferCall
            isNewCall: root.isNewCall
            searchText: root.searchText
            onSearched: text => root.searchText = text
            onCloseRequested: root.closeRequested()
        }
    }

    // The accompanying message of a dialogue transfer; "Send" ends the picker with it.
    RouteOpener {
        id: transferModal
        navigator: root.navigator
        name: RouteNames.transferDialogModal
        kind: RouteOpener.Dialog
        onClosed: result => {
            if (result !== undefined && result !== null)
                root.transferDialogChosen(result.toManagerId, result.message);
        }
    }
}
