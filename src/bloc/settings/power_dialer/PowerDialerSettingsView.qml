import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Core
import Telvano.Settings

// The power dialer settings page: the pause between two campaign calls, how long one may
// ring, and whether incoming calls are declined while the dialer runs. Each change is stored
// at once; the back button sends the settings to the service and closes the page.
SettingsPage {
    id: root

    objectName: "powerDialerSettingsView"

    required property PowerDialerSettingsBloc powerDialerSettingsBloc
    required property CoreBloc coreBloc
    required property SettingsNavigation settingsNavigation
    readonly property bool saveOnReturn: true
    readonly property powerDialerSettingsState settingsState: root.powerDialerSettingsBloc.state

    function leave() {
        root.settingsNavigation.leave(root.saveOnReturn);
    }

    title: qsTr("Power Dialer settings")
    returnButtonHandler: () => root.leave()

    SettingsLabel {
        Layout.topMargin: 20
        text: qsTr("Timeout between calls in seconds")
    }
    SettingsDropdown {
        objectName: "timeoutDropdown"
        model: root.powerDialerSettingsBloc.timeoutChoices
        selectedIndex: root.powerDialerSettingsBloc.timeoutIndex
        placeholder: root.settingsState.timeoutBetweenCalls
        onChosen: index => root.powerDialerSettingsBloc.chooseTimeout(index)
    }
    SettingsLabel {
        Layout.topMargin: 24
        text: qsTr("Dialing duration in seconds")
    }
    SettingsDropdown {
        objectName: "durationDropdown"
        model: root.powerDialerSettingsBloc.durationChoices
        selectedIndex: root.powerDialerSettingsBloc.durationIndex
        placeholder: root.settingsState.dialingDuration
        onChosen: index => root.powerDialerSettingsBloc.chooseDuration(index)
    }
    SettingsDivider {
        Layout.topMargin: 24
        Layout.bottomMargin: 12
    }
    SettingsCheckbox {
        objectName: "rejectWhilePowerDialerCheckbox"
        text: qsTr("Reject incoming calls while active Power Dialer")
        checkedValue: root.settingsState.isPriority
        onToggledTo: value => root.powerDialerSettingsBloc.setIsPriority(value)
    }
}
