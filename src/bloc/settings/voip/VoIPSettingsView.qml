import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Core
import Telvano.Settings

// The VoIP settings page: declining inbound calls during a conversation, the agent's own
// STUN server (applied by reconnecting the line) and, for accounts with TURN credentials,
// TURN use and mode. Each change is stored at once; the back button sends the settings to
// the service and closes the page.
SettingsPage {
    id: root

    objectName: "voipSettingsView"

    required property VoIPSettingsBloc voIPSettingsBloc
    required property CoreBloc coreBloc
    required property SettingsNavigation settingsNavigation
    readonly property bool saveOnReturn: true
    readonly property voIPSettingsState settingsState: root.voIPSettingsBloc.state

    function leave() {
        root.settingsNavigation.leave(root.saveOnReturn);
    }

    // Reconnecting ends every listed call: with calls listed the agent confirms first.
    function apply() {
        if (root.voIPSettingsBloc.applyNeedsConfirmation())
            applyConfirmation.open();
        else
            root.voIPSettingsBloc.applyChanges();
    }

    title: qsTr("VoIP settings")
    returnButtonHandler: () => root.leave()

    SettingsHeading {
        text: qsTr("Call control")
    }
    SettingsCheckbox {
        objectName: "declineInboundCheckbox"
        text: qsTr("Reject incoming calls while active conversation")
        checkedValue: root.settingsState.declineInbound
        onToggledTo: value => root.voIPSettingsBloc.setDeclineInbound(value)
    }

    SettingsHeading {
        text: qsTr("Connection settings")
    }
    SettingsLabel {
        Layout.topMargin: 4
        Layout.bottomMargin: 0
        text: qsTr("STUN server")
    }
    STUNServerField {
        id: stunField
        objectName: "stunServerField"
        Layout.fillWidth: true
        hint: qsTr("Enter a custom STUN server, e.g. stun.l.google.com:19302")
        initialValue: root.settingsState.stunServerText
        errorText: root.settingsState.stunServerError
        onEdited: text => root.voIPSettingsBloc.setStunServer(text)
    }
    PlainText {
        objectName: "stunHelpText"
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: Translations.format(qsTr("By default the servers {servers} are used. A custom STUN server entered above is used with the highest priority."), {
            servers: root.voIPSettingsBloc.defaultStunServers
        })
        font.family: Styles.openSans
        font.pixelSize: Styles.smallFontSize
        color: AppColors.black60
        wrapMode: Text.Wrap
    }
    WarningButton {
        objectName: "applyChangesButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 12
        Layout.preferredHeight: 48
        visible: root.settingsState.formStatus === VoIPSettingsState.Success
        text: qsTr("Apply changes now")
        pressAction: () => root.apply()
    }

    ColumnLayout {
        objectName: "turnSection"
        Layout.fillWidth: true
        spacing: 0
        visible: root.voIPSettingsBloc.hasTurnCredentials
        SettingsHeading {
            text: qsTr("TURN settings")
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SettingsCheckbox {
                objectName: "useTurnCheckbox"
                text: qsTr("Use TURN")
                enabled: !root.settingsState.isRefreshingTurnCredentials
                checkedValue: root.settingsState.useTurn
                onToggledTo: value => root.voIPSettingsBloc.setUseTurn(value)
            }
            CircularIndicator {
                objectName: "turnSpinner"
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                visible: root.settingsState.isRefreshingTurnCredentials
            }
        }
        SettingsLabel {
            visible: root.settingsState.useTurn
            text: qsTr("TURN mode")
        }
        RadioButton {
            objectName: "turnModeAll"
            visible: root.settingsState.useTurn
            text: qsTr("All")
            checked: root.settingsState.turnMode === VoIPSettingsState.All
            onClicked: root.voIPSettingsBloc.setTurnMode(VoIPSettingsState.All)
        }
        RadioButton {
            objectName: "turnModeRelay"
            visible: root.settingsState.useTurn
            text: qsTr("Relay")
            checked: root.settingsState.turnMode === VoIPSettingsState.Relay
            onClicked: root.voIPSettingsBloc.setTurnMode(VoIPSettingsState.Relay)
        }
        PlainText {
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: qsTr("TURN server helps establish connections when direct peer-to-peer connection is not possible. \"All\" mode uses TURN as fallback, \"Relay\" mode forces all traffic through TURN server.")
            font.family: Styles.openSans
            font.pixelSize: Styles.smallFontSize
            color: AppColors.black60
            wrapMode: Text.Wrap
        }
    }

    Dialog {
        id: applyConfirmation
        objectName: "applyConfirmationDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(360, root.width - 32)
        modal: true
        title: qsTr("Apply changes now?")
        standardButtons: Dialog.Cancel | Dialog.Ok
        contentItem: PlainLabel {
            wrapMode: Text.Wrap
            text: qsTr("Reconnecting the line ends every current call. Apply the new settings now?")
        }
        onAccepted: root.voIPSettingsBloc.applyChanges()
    }
}
