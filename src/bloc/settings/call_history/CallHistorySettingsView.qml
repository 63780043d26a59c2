import QtQuick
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
    required property SettingsNavigation settingsNavigation
    readonly property bool saveOnReturn: true

    function leave() {
        root.settingsNavigation.leave(root.saveOnReturn);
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
        selectedIndex: root.callHistorySettingsBloc.periodIndex
        onChosen: index => root.callHistorySettingsBloc.choosePeriod(index)
    }
    SettingsLabel {
        text: qsTr("Maximum number of calls per period")
    }
    SettingsDropdown {
        objectName: "limitDropdown"
        model: root.callHistorySettingsBloc.limitChoices
        selectedIndex: root.callHistorySettingsBloc.limitIndex
        onChosen: index => root.callHistorySettingsBloc.chooseLimit(index)
    }
}
