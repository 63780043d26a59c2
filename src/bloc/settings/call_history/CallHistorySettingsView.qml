import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Core
import Telvano.Settings

// The call history settings page: how many days back the history reaches and how many calls
// it asks for. Each choice is stored at once; the back button sends the settings to the
// service and closes the page.
SettingsPage {
    id: root

    objectName: "callHistorySettingsView"

    required property CallHistorySettingsBloc callHistorySettingsBloc
    required property CoreBloc coreBloc
    required property AppNavigator navigator
    property bool saveOnReturn: true
    readonly property callHistorySettingsState settingsState: root.callHistorySettingsBloc.state

    function leave() {
        if (root.saveOnReturn && root.coreBloc)
            root.coreBloc.saveSettingsToCloud(true);
        root.navigator.pop();
    }

    title: qsTr("Call history settings")
    returnButtonHandler: () => root.leave()

    Item {
        implicitHeight: 8
    }
    SettingsLabel {
        text: qsTr("Days period")
    }
    SettingsDropdown {
        objectName: "periodDropdown"
        model: root.callHistorySettingsBloc.periodChoices
        selectedIndex: root.callHistorySettingsBloc.periodChoices.indexOf(root.settingsState.periodInDays)
        onChosen: index => root.callHistorySettingsBloc.setPeriodInDays(root.callHistorySettingsBloc.periodChoices[index])
    }
    SettingsLabel {
        text: qsTr("Maximum number of calls per period")
    }
    SettingsDropdown {
        objectName: "limitDropdown"
        model: root.callHistorySettingsBloc.limitChoices
        selectedIndex: root.callHistorySettingsBloc.limitChoices.indexOf(root.settingsState.callsLimit)
        onChosen: index => root.callHistorySettingsBloc.setCallsLimit(root.callHistorySettingsBloc.limitChoices[index])
    }
}
