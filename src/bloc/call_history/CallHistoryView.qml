import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.CallHistory
import Telvano.ContactPageClientAction

// The call history page of the main page's navigation: "My calls" and "Missed calls" in two
// tabs. It asks its controller for the lists when it is shown; a failed load shows the alert
// once each time the page enters the error state, and the error page with "Reload". A row's
// actions open the client form and the client picker on the app's navigator; a client saved
// there reads the lists again.
Item {
    id: root

    objectName: "callHistoryView"

    required property CallHistoryBloc callHistoryBloc
    required property VoIPBloc voipBloc
    required property AppNavigator navigator
    readonly property callHistoryState historyState: root.callHistoryBloc.state
    readonly property int status: root.historyState.status

    Component.onCompleted: root.callHistoryBloc.load()

    PresentedSnackBars {
        controller: root.callHistoryBloc
        host: root
    }

    ClientCardActions {
        id: clientCards
        navigator: root.navigator
        callerBloc: root.callHistoryBloc
        crmIntegrationExists: root.historyState.crmIntegrationExists
        projectId: root.historyState.projectId
        onSaved: root.callHistoryBloc.load()
    }

    LoadingView {
        objectName: "callHistoryLoading"
        anchors.centerIn: parent
        visible: root.status === CallHistoryState.Loading
    }

    ErrorPage {
        objectName: "callHistoryError"
        anchors.fill: parent
        visible: root.status === CallHistoryState.Error
        message: root.historyState.error
        reloadAction: () => root.callHistoryBloc.load()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: root.status === CallHistoryState.Loaded

        TabBar {
            id: tabs
            objectName: "callHistoryTabs"
            Layout.fillWidth: true
            background: Rectangle {
                color: "white"
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: AppColors.black12
                }
            }
            HistoryTabButton {
                text: qsTr("My calls")
            }
            HistoryTabButton {
                text: qsTr("Missed calls")
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            CallsList {
                objectName: "myCallsList"
                rows: root.historyState.myCalls
                voipBloc: root.voipBloc
                cardActions: clientCards
                emptyText: qsTr("This call list is empty. Make or receive first call.")
            }
            CallsList {
                objectName: "missedCallsList"
                rows: root.historyState.missedCalls
                voipBloc: root.voipBloc
                cardActions: clientCards
                emptyText: qsTr("There is no missed calls that require your attention. You’re working great.")
            }
        }
    }
}
