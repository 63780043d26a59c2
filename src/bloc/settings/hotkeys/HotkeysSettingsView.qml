import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Core
import Telvano.Settings

// The hotkeys page: the two system-wide call hotkeys, Ctrl+Shift and a last key the agent
// records, each switched on or off. Each change is stored at once (a new key registers the
// hotkeys again); the back button sends the settings to the service and closes the page.
SettingsPage {
    id: root

    objectName: "hotkeysSettingsView"

    required property HotkeysSettingsBloc hotkeysSettingsBloc
    required property CoreBloc coreBloc
    required property SettingsNavigation settingsNavigation
    readonly property bool saveOnReturn: true
    readonly property hotkeysSettingsState settingsState: root.hotkeysSettingsBloc.state
    readonly property bool loaded: root.settingsState.status === HotkeysSettingsState.Loaded

    function leave() {
        root.settingsNavigation.leave(root.saveOnReturn);
    }

    title: qsTr("Hotkeys")
    returnButtonHandler: () => root.leave()
    Component.onCompleted: root.hotkeysSettingsBloc.load()

    LoadingView {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 40
        visible: !root.loaded
    }

    Item {
        Layout.fillWidth: true
        implicitHeight: rows.implicitHeight
        visible: root.loaded

        // A tap beside the controls ends any capture and clears the errors shown; the
        // controls lie above it and take their own taps.
        MouseArea {
            objectName: "hotkeysBackground"
            anchors.fill: parent
            onClicked: {
                root.forceActiveFocus();
                root.hotkeysSettingsBloc.clearErrors();
            }
        }

        ColumnLayout {
            id: rows
            width: parent.width
            spacing: 0

            Rectangle {
                objectName: "hotkeysUnavailableNotice"
                Layout.fillWidth: true
                Layout.topMargin: 16
                visible: root.loaded && !root.hotkeysSettingsBloc.hotkeysAvailable
                implicitHeight: notice.implicitHeight + 24
                radius: 4
                color: AppColors.searchBackground
                border.width: 1
                border.color: AppColors.warning
                PlainText {
                    id: notice
                    x: 12
                    y: 12
                    width: parent.width - 24
                    text: root.hotkeysSettingsBloc.unavailableReason
                    wrapMode: Text.Wrap
                    font.family: Styles.openSans
                    font.pixelSize: Styles.smallFontSize
                    color: AppColors.black85
                }
            }

            PlainText {
                objectName: "hotkeysExplanation"
                Layout.fillWidth: true
                Layout.topMargin: 20
                Layout.bottomMargin: 12
                textFormat: Text.StyledText
                text: "Ctrl<b> + Shift </b>" + qsTr("is the base combination for all actions. You can only change the last key")
                wrapMode: Text.Wrap
                font: Styles.textStyleForSettingsSubTitle.font
                color: Styles.textStyleForSettingsSubTitle.color
            }

            HotkeyRow {
                objectName: "answerCallRow"
                bloc: root.hotkeysSettingsBloc
                hotkeyAction: HotkeysSettingsState.AnswerCall
                title: qsTr("Answer call")
                enabledValue: root.settingsState.isAcceptCallEnabled
                keyLabel: root.settingsState.acceptCallKeyLabel
                keyCode: root.settingsState.acceptCallKeyCode
                errorText: root.settingsState.acceptCallError
                canRestore: root.settingsState.canRestoreAcceptCall
            }
            SettingsDivider {
                Layout.bottomMargin: 12
            }
            HotkeyRow {
                objectName: "declineEndCallRow"
                bloc: root.hotkeysSettingsBloc
                hotkeyAction: HotkeysSettingsState.DeclineEndCall
                title: qsTr("Hang up / Reject call")
                enabledValue: root.settingsState.isDeclineEndCallEnabled
                keyLabel: root.settingsState.declineEndCallKeyLabel
                keyCode: root.settingsState.declineEndCallKeyCode
                errorText: root.settingsState.declineEndCallError
                canRestore: root.settingsState.canRestoreDeclineEndCall
            }
            PrimaryButton {
                objectName: "restoreAllDefaultsButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
                text: qsTr("Restore all defaults")
                pressAction: root.settingsState.canRestoreAll ? () => root.hotkeysSettingsBloc.restoreDefaults() : null
            }
        }
    }
}
