import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Core
import Telvano.Settings

// The visitor-insight settings page: the period and the number of sessions the panel asks
// for, and which of its parts it shows. Each change is stored at once; the back button sends
// the settings to the service and closes the page.
SettingsPage {
    id: root

    objectName: "ostrelSettingsView"

    required property OstrelSettingsBloc ostrelSettingsBloc
    required property CoreBloc coreBloc
    required property SettingsNavigation settingsNavigation
    readonly property bool saveOnReturn: true
    readonly property ostrelSettingsState settingsState: root.ostrelSettingsBloc.state

    function leave() {
        root.settingsNavigation.leave(root.saveOnReturn);
    }

    title: qsTr("Ostrel settings")
    returnButtonHandler: () => root.leave()

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 20
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            spacing: 0
            SettingsLabel {
                text: qsTr("Term in days")
            }
            SettingsDropdown {
                objectName: "ostrelPeriodDropdown"
                model: root.ostrelSettingsBloc.periodChoices
                selectedIndex: root.ostrelSettingsBloc.periodIndex
                onChosen: index => root.ostrelSettingsBloc.choosePeriod(index)
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            spacing: 0
            SettingsLabel {
                text: qsTr("Sessions per period")
            }
            SettingsDropdown {
                objectName: "ostrelSessionsDropdown"
                model: root.ostrelSettingsBloc.sessionsChoices
                selectedIndex: root.ostrelSettingsBloc.sessionsIndex
                onChosen: index => root.ostrelSettingsBloc.chooseSessions(index)
            }
        }
    }
    SettingsLabel {
        Layout.topMargin: 30
        text: qsTr("Information to be displayed in Quorvanta Ostrel")
    }
    SettingsCheckbox {
        objectName: "generalInfoCheckbox"
        text: qsTr("Section \"Summary\"")
        checkedValue: root.settingsState.enabledGeneralInfo
        onToggledTo: value => root.ostrelSettingsBloc.setGeneralInfo(value)
    }
    SettingsCheckbox {
        objectName: "allSessionsCheckbox"
        text: qsTr("All sessions for period")
        checkedValue: root.settingsState.enabledAllSessionsForPeriod
        onToggledTo: value => root.ostrelSettingsBloc.setAllSessions(value)
    }
    SettingsCheckbox {
        objectName: "topPagesCheckbox"
        text: qsTr("Top 5 pages for period")
        checkedValue: root.settingsState.enabledTopPagesForPeriod
        onToggledTo: value => root.ostrelSettingsBloc.setTopPages(value)
    }
}
