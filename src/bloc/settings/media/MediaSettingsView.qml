import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Core
import Telvano.Settings

// The media settings page: how much disk space the cached chat attachments take, and
// "Clear cache" behind a confirmation. The back button sends the settings to the service and
// closes the page.
SettingsPage {
    id: root

    objectName: "mediaSettingsView"

    required property MediaSettingsBloc mediaSettingsBloc
    required property CoreBloc coreBloc
    required property SettingsNavigation settingsNavigation
    required property AppNavigator navigator
    readonly property bool saveOnReturn: true
    readonly property mediaSettingsState settingsState: root.mediaSettingsBloc.state
    readonly property int status: root.settingsState.status

    function leave() {
        root.settingsNavigation.leave(root.saveOnReturn);
    }

    title: qsTr("Media settings")
    returnButtonHandler: () => root.leave()

    Component.onCompleted: root.mediaSettingsBloc.load()

    LoadingView {
        objectName: "mediaSettingsLoading"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 40
        visible: root.status === MediaSettingsState.Loading
    }
    ErrorPage {
        objectName: "mediaSettingsError"
        Layout.fillWidth: true
        Layout.preferredHeight: 360
        visible: root.status === MediaSettingsState.Error
        reloadAction: () => root.mediaSettingsBloc.load()
    }
    PlainText {
        objectName: "cacheSizeLine"
        Layout.fillWidth: true
        Layout.topMargin: 16
        visible: root.status === MediaSettingsState.Loaded
        textFormat: Text.StyledText
        text: root.settingsState.hasCachedFiles ? qsTr("Cache size") + ": <b>" + root.settingsState.readableSize + "</b>" : qsTr("No cached files")
        font.family: Styles.openSans
        font.pixelSize: Styles.mediumFontSize * 1.1
        color: "black"
        wrapMode: Text.Wrap
    }
    SettingsButton {
        objectName: "clearCacheButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 32
        visible: root.status === MediaSettingsState.Loaded
        text: qsTr("Clear cache")
        buttonAction: root.settingsState.canClear ? () => root.confirmClearCache() : null
    }

    // The confirmation: the kit's illustrated dialog, as a dialog route above the page. Its
    // action clears and closes it; its close icon or a tap beside it deletes nothing.
    RouteOpener {
        id: confirmation
        navigator: root.navigator
        name: "PopupDialog"
        kind: RouteOpener.Dialog
    }
    function confirmClearCache() {
        confirmation.open({
            "objectName": "clearCacheConfirmation",
            "picture": "qrc:/assets/images/settings/settings_gears.svg",
            "message": qsTr("Temporary data will be deleted. This will not affect your personal files or settings"),
            "buttonText": qsTr("Clear cache"),
            "action": () => {
                root.mediaSettingsBloc.clearCache();
                confirmation.close();
            }
        });
    }
}
