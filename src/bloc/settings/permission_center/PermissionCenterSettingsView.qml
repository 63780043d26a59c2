import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Core
import Telvano.Settings

// The permission centre of a Linux desktop: the microphone, notifications, autostart and the
// program's links, each with what was found, and what such a desktop does not have. It
// checks again whenever the application returns to the foreground.
SettingsPage {
    id: root

    objectName: "permissionCenterSettingsView"

    required property PermissionCenterSettingsBloc permissionCenterSettingsBloc
    required property CoreBloc coreBloc
    required property SettingsNavigation settingsNavigation
    // The centre edits no stored settings: leaving it sends nothing.
    readonly property bool saveOnReturn: false
    readonly property permissionCenterSettingsState permissionState: root.permissionCenterSettingsBloc.state

    function leave() {
        root.settingsNavigation.leave(root.saveOnReturn);
    }

    title: qsTr("Permission center")
    returnButtonHandler: () => root.leave()
    Component.onCompleted: root.permissionCenterSettingsBloc.load()

    LoadingView {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 40
        visible: root.permissionState.status === PermissionCenterSettingsState.Loading
    }
    ErrorPage {
        objectName: "permissionsErrorView"
        Layout.fillWidth: true
        visible: root.permissionState.status === PermissionCenterSettingsState.Error
        reloadAction: () => root.permissionCenterSettingsBloc.load()
    }

    ColumnLayout {
        objectName: "permissionRows"
        Layout.fillWidth: true
        spacing: 0
        visible: root.permissionState.status === PermissionCenterSettingsState.Loaded

        PermissionStatusView {
            objectName: "microphoneRow"
            granted: root.permissionState.microphone
            title: qsTr("Allow recording audio")
            subtitle: qsTr("Access to the microphone during calls")
            detail: root.permissionState.microphoneDetail
        }
        SettingsDivider {}
        PermissionStatusView {
            objectName: "notificationsRow"
            granted: root.permissionState.notifications
            title: qsTr("Notification sending")
            subtitle: qsTr("Receive notifications in the app")
            detail: root.permissionState.notificationsDetail
        }
        SettingsDivider {}
        PermissionStatusView {
            objectName: "autostartRow"
            granted: root.permissionState.autostart
            title: qsTr("Start with the desktop session")
            subtitle: qsTr("Open the app when you sign in to the computer")
        }
        SettingsCheckbox {
            objectName: "autostartCheckbox"
            Layout.topMargin: 4
            text: qsTr("Start automatically")
            checkedValue: root.permissionState.autostart
            onToggledTo: value => root.permissionCenterSettingsBloc.setAutostart(value)
        }
        SettingsDivider {}
        PermissionStatusView {
            objectName: "linksRow"
            granted: root.permissionState.urlSchemesRegistered
            title: qsTr("Open call and chat links")
            subtitle: qsTr("Links to calls, chats and sign-in open in this app")
            detail: root.permissionState.urlSchemesRegistered ? "" : Translations.format(qsTr("Not handled by this app: {schemes}"), {
                schemes: root.permissionState.unregisteredSchemes
            })
        }
        SecondaryButton {
            objectName: "registerLinksButton"
            Layout.alignment: Qt.AlignLeft
            visible: !root.permissionState.urlSchemesRegistered
            text: qsTr("Open links in this app")
            pressAction: () => root.permissionCenterSettingsBloc.registerUrlSchemes()
        }
        PlainText {
            objectName: "permissionActionError"
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: root.permissionState.actionError.length > 0
            text: root.permissionState.actionError
            color: AppColors.red
            wrapMode: Text.Wrap
            font.family: Styles.openSans
            font.pixelSize: Styles.smallFontSize
        }
        SettingsDivider {}

        SettingsHeading {
            text: qsTr("Not on a Linux desktop")
        }
        PlainText {
            objectName: "linuxLimits"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.family: Styles.openSans
            font.pixelSize: Styles.smallFontSize
            color: AppColors.black60
            text: qsTr("Access to contacts: a Linux desktop has no shared phone contacts book; the app uses the contact book of your account.") + "\n\n" + qsTr("Linux does not ask apps for microphone or notification permission: any app of your session may use the sound server and the notification service, so there is nothing to allow here. If a row is red, connect a microphone or start a notification service and check again.")
        }
        PrimaryDelayButton {
            objectName: "checkAgainButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 20
            Layout.preferredHeight: 48
            text: qsTr("Check again")
            pressAction: () => root.permissionCenterSettingsBloc.requestPermissions()
        }
    }
}
