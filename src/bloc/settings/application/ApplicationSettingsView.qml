import QtQuick
import Telvano.Ui
import Telvano.Core
import Telvano.Settings

// The application settings page: the window kept on top of the others, and the interface
// language. Each change is stored at once; the back button sends the settings to the
// service and closes the page.
SettingsPage {
    id: root

    objectName: "applicationSettingsView"

    required property ApplicationSettingsBloc applicationSettingsBloc
    required property CoreBloc coreBloc
    required property SettingsNavigation settingsNavigation
    readonly property bool saveOnReturn: true
    readonly property applicationSettingsState settingsState: root.applicationSettingsBloc.state

    function leave() {
        root.settingsNavigation.leave(root.saveOnReturn);
    }

    title: qsTr("Application settings")
    returnButtonHandler: () => root.leave()

    SettingsHeading {
        text: qsTr("Application window settings")
    }
    SettingsCheckbox {
        objectName: "alwaysOnTopCheckbox"
        text: qsTr("Always on top")
        checkedValue: root.settingsState.alwaysOnTop
        onToggledTo: value => root.applicationSettingsBloc.setAlwaysOnTop(value)
    }
    SettingsLabel {
        text: qsTr("Language")
    }
    SettingsDropdown {
        objectName: "languageDropdown"
        model: Translations.language.length >= 0 ? root.applicationSettingsBloc.languageNames() : []
        selectedIndex: root.applicationSettingsBloc.languageIndex(root.settingsState.lang)
        placeholder: root.settingsState.lang
        onChosen: index => {
            root.applicationSettingsBloc.setLangAt(index);
            if (root.coreBloc)
                root.coreBloc.applyAppSettings();
        }
    }
}
