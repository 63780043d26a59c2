import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip

// The contact book: the contacts tab of the main page (isMain) and, in a narrower mode, the
// body of every contact-book picker (isPickClient, isNewCall, isTransferCall,
// isTransferDialog; at most one set). Every instance works with the main page's one
// ContactBookBloc. Pages opened from a row go through `navigator`; a picker's host closes
// itself on closeRequested() and, for a dialogue transfer, takes transferDialogChosen().
Item {
    id: root

    required property ContactBookBloc contactBookBloc
    required property VoIPBloc voipBloc
    property AppNavigator navigator: null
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
    // The search text, kept by the host when it shares one box between sheets.
    property string searchText

    signal closeRequested
    signal transferDialogChosen(string toManagerId, string message)

    objectName: "contactBookView"

    readonly property bool showClients: root.isMain || root.isPickClient
    readonly property bool showEmployees: !root.isPickClient
    readonly property bool showDepartments: root.isMain || root.isNewCall || root.isTransferCall
    readonly property int tabCount: (root.showClients ? 1 : 0) + (root.showEmployees ? 1 : 0) + (root.showDepartments ? 1 : 0)
    readonly property bool isLoading: root.contactBookBloc.state.status === ContactBookState.Loading
    readonly property bool isError: root.contactBookBloc.state.status === ContactBookState.Error
    readonly property bool isLoaded: root.contactBookBloc.state.status === ContactBookState.Loaded

    function openPage(name: string, args: var) {
        if (root.navigator)
            root.navigator.push(name, args);
    }

    function openClient(clientId: double) {
        root.openPage("ContactPageClientView", {
            clientId: clientId,
            crmIntegrationExists: root.contactBookBloc.state.crmIntegrationExists,
            isMenuHidden: false,
            contactBookBloc: root.contactBookBloc,
            voipBloc: root.voipBloc
        });
    }

    function openClientForm(kind: string, clientId: double, number: string) {
        root.openPage("ContactPageClientActionView", {
            kind: kind,
            id: clientId,
            number: number,
            crmIntegrationExists: root.contactBookBloc.state.crmIntegrationExists,
            callerBloc: root.callerBloc,
            isDisabledSaveBtn: false,
            contactBookBloc: root.contactBookBloc,
            voipBloc: root.voipBloc
        });
    }

    // The main tab drops a search that a picker left in the shared controller.
    Timer {
        id: searchReset
        interval: 0
        onTriggered: {
            if (root.isMain && root.isLoaded && root.contactBookBloc.state.search.length > 0 && root.searchText.length === 0)
                root.contactBookBloc.search("");
        }
    }
    Component.onCompleted: searchReset.start()

    // The alert of a failed load, once each time the error state is entered.
    Timer {
        id: errorAlert
        interval: 0
        onTriggered: SnackBars.alert(root, root.contactBookBloc.state.message)
    }
    onIsErrorChanged: {
        if (root.isError)
            errorAlert.start();
    }

    LoadingView {
        anchors.fill: parent
        visible: root.isLoading
    }

    ErrorPage {
        objectName: "contactBookError"
        anchors.fill: parent
        visible: root.isError
        message: root.contactBookBloc.state.message
        reloadAction: () => root.contactBookBloc.reload()
    }

    ColumnLayout {
        anchors.fill: parent
        visible: root.isLoaded
        spacing: 0

        TabBar {
            id: tabs
            objectName: "contactBookTabs"
            Layout.fillWidth: true
            Layout.topMargin: 10
            visible: root.tabCount > 1
            background: Rectangle {
                color: "white"
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: AppColors.black12
                }
            }
            TabButton {
                objectName: "clientsTab"
                visible: root.showClients
                width: visible ? implicitWidth : 0
                text: qsTr("Clients")
            }
            TabButton {
                objectName: "employeesTab"
                visible: root.showEmployees
                width: visible ? implicitWidth : 0
                text: qsTr("Employees")
            }
            TabButton {
                objectName: "departmentsTab"
                visible: root.showDepartments
                width: visible ? implicitWidth : 0
                text: qsTr("Departments")
            }
            onCurrentIndexChanged: tabReport.restart()
            Component.onCompleted: {
                tabs.currentIndex = root.showClients ? 0 : 1;
                tabReport.restart();
            }
        }

        // The tab index the controller keeps counts the tabs of this mode from 0.
        Timer {
            id: tabReport
            interval: 0
            onTriggered: root.contactBookBloc.changeMainTab(tabs.currentIndex - (root.showClients ? 0 : 1))
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            Item {
                Loader {
                    anchors.fill: parent
                    active: root.showClients && root.isLoaded
                    sourceComponent: root.contactBookBloc.state.hasClientsError ? tabError : clientsPage
                }
            }
            Item {
                Loader {
                    anchors.fill: parent
                    active: root.showEmployees && root.isLoaded
                    sourceComponent: root.contactBookBloc.state.hasEmployeesError ? tabError : employeesPage
                }
            }
            Item {
                Loader {
                    anchors.fill: parent
                    active: root.showDepartments && root.isLoaded
                    sourceComponent: root.contactBookBloc.state.hasDepartmentsError ? tabError : departmentsPage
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
            isPickClient: root.isPickClient
            number: root.number
            searchText: root.searchText
            onSearched: text => root.searchText = text
            onOpenClientRequested: id => root.openClient(id)
            onEditClientRequested: (id, number) => root.openClientForm("edit", id, number)
            onAddToClientRequested: (id, number) => root.openClientForm("add", id, number)
            onMessageRequested: (phone, googleClientId) => root.openPage("SMSMessengerDialogChatView", {
                    phone: phone,
                    googleClientId: googleClientId
                })
            onInsideInfoRequested: (clientId, number) => root.openPage("InsideInfoView", {
                    clientId: clientId,
                    number: number
                })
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
            onOpenEmployeeRequested: extension => root.openPage("ContactPageView", {
                    extensionNumber: extension,
                    isCurrentUser: extension === root.contactBookBloc.state.extensionNumber,
                    isTransferCall: root.isTransferCall,
                    isNewCall: root.isNewCall,
                    contactBookBloc: root.contactBookBloc,
                    voipBloc: root.voipBloc
                })
            onTransferDialogRequested: (name, veskId) => transferModal.open({
                    toManagerFio: name,
                    toManagerId: veskId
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

    // The accompanying message of a dialogue transfer; its result ends the picker.
    RouteOpener {
        id: transferModal
        navigator: root.navigator
        name: "TransferDialogModal"
        kind: RouteOpener.Dialog
        onClosed: result => {
            if (result !== undefined && result !== null)
                root.transferDialogChosen(result.toManagerId, result.message);
        }
    }
}
