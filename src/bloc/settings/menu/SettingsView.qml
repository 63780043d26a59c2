import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Settings

// The settings menu: a row per settings page, the support link, About and, at a debug level,
// the debug page; the running build's name at the bottom (a tap copies it). Leaving the menu
// saves nothing: each settings page sends the settings when it is left.
SimplePage {
    id: root

    objectName: "settingsView"

    required property SettingsMenu settingsMenu
    required property SettingsNavigation settingsNavigation

    title: qsTr("Settings")

    function open(page: string) {
        root.settingsNavigation.open(page);
    }

    Timer {
        id: copiedNotice
        interval: 0
        onTriggered: SnackBars.info(root, qsTr("Version copied to clipboard"))
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 0

        Flickable {
            id: rows
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: column.implicitHeight
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column
                width: rows.width
                spacing: 0
                SettingsMenuRow {
                    objectName: "applicationSettingsRow"
                    title: qsTr("Application settings")
                    glyph: "\ue812"
                    onActivated: root.open(RouteNames.applicationSettings)
                }
                SettingsMenuRow {
                    objectName: "notificationsSettingsRow"
                    title: qsTr("Notifications and sounds")
                    glyph: "\ue813"
                    onActivated: root.open(RouteNames.notificationsAndSoundsSettings)
                }
                SettingsMenuRow {
                    objectName: "mediaSettingsRow"
                    title: qsTr("Media settings")
                    glyph: "\ue80d"
                    onActivated: root.open(RouteNames.mediaSettings)
                }
                SettingsMenuRow {
                    objectName: "ostrelSettingsRow"
                    title: qsTr("Ostrel settings")
                    glyph: "\ue804"
                    onActivated: root.open(RouteNames.ostrelSettings)
                }
                SettingsMenuRow {
                    objectName: "callHistorySettingsRow"
                    title: qsTr("Call history settings")
                    glyph: "\ue815"
                    onActivated: root.open(RouteNames.callHistorySettings)
                }
                SettingsMenuRow { objectName: "voipSettingsRow"; title: qsTr("VoIP settings"); glyph: "\ue816"; onActivated: root.open(RouteNames.voipSettings) }
                SettingsMenuRow { objectName: "powerDialerSettingsRow"; title: qsTr("Power Dialer settings"); glyph: "\ue80f"; onActivated: root.open(RouteNames.powerDialerSettings) }
                SettingsMenuRow { objectName: "hotkeysSettingsRow"; title: qsTr("Hotkeys"); glyph: "\ue312"; iconFont: Styles.materialIcons; onActivated: root.open(RouteNames.hotkeysSettings) }
                SettingsMenuRow { objectName: "permissionCenterRow"; title: qsTr("Permission center"); glyph: "\ue32a"; iconFont: Styles.materialIcons; onActivated: root.open(RouteNames.permissionCenterSettings) }
                SettingsMenuRow {
                    objectName: "supportRow"
                    title: qsTr("Support")
                    glyph: "\ue817"
                    onActivated: Links.open(root, Links.support)
                }
                SettingsMenuRow { objectName: "aboutRow"; title: qsTr("About"); glyph: "\ue814"; onActivated: root.open(RouteNames.about) }
                SettingsMenuRow { objectName: "adminDebugRow"; visible: root.settingsMenu.debugRow === SettingsMenu.Admin; title: qsTr("Debug"); glyph: "\ue868"; iconFont: Styles.materialIcons; onActivated: root.open(RouteNames.debug) }
                SettingsMenuRow { objectName: "userDebugRow"; visible: root.settingsMenu.debugRow === SettingsMenu.User; title: qsTr("Debug"); glyph: "\ue868"; iconFont: Styles.materialIcons; onActivated: root.open(RouteNames.settingsDebug) }
            }
        }

        PlainText {
            objectName: "settingsVersion"
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: root.settingsMenu.versionText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.family: Styles.openSans
            font.pixelSize: Styles.smallFontSize
            color: AppColors.black60
            TapHandler {
                onTapped: {
                    root.settingsMenu.copyVersion();
                    copiedNotice.start();
                }
            }
        }
    }
}
