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
    Text {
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
        buttonAction: root.settingsState.canClear ? () => confirmation.open() : null
    }

    Popup {
        id: confirmation
        objectName: "clearCacheConfirmation"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(360, root.width - 32)
        modal: true
        padding: 24
        background: Rectangle {
            radius: 16
            color: "white"
        }
        contentItem: ColumnLayout {
            spacing: 16
            SvgPicture {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 120
                Layout.preferredHeight: 120
                source: "assets/images/settings/settings_gears.svg"
                fit: SvgPicture.Contain
            }
            Text {
                Layout.fillWidth: true
                text: qsTr("Temporary data will be deleted. This will not affect your personal files or settings")
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 16
                font.weight: Font.Light
            }
            SettingsButton {
                objectName: "confirmClearCache"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Clear cache")
                buttonAction: () => {
                    root.mediaSettingsBloc.clearCache();
                    confirmation.close();
                }
            }
        }
        ToolButton {
            objectName: "cancelClearCache"
            x: confirmation.availableWidth + 12 - width
            y: -12
            contentItem: MaterialIcon {
                text: "\ue5cd" // close
                color: AppColors.black60
            }
            onClicked: confirmation.close()
        }
    }
}
