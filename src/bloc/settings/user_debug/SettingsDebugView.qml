import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Settings

// The user debug page: "Show" opens the folder of the current log file on the desktop,
// "Erase" deletes the log after a confirmation. Each outcome shows as a snack bar. Leaving the
// page sends nothing to the service.
SettingsPage {
    id: root

    objectName: "settingsDebugView"

    required property SettingsDebugBloc settingsDebugBloc
    required property SettingsNavigation settingsNavigation
    readonly property settingsDebugState debugState: root.settingsDebugBloc.state
    readonly property bool busy: root.debugState.status === SettingsDebugState.Loading

    title: qsTr("Debug")
    returnButtonHandler: () => root.settingsNavigation.leave(false)

    // Each new state may carry an outcome to show.
    PresentedSnackBars {
        controller: root.settingsDebugBloc
        host: root
    }

    SettingsHeading {
        objectName: "logFileHeading"
        text: qsTr("Log File Management")
        font.pixelSize: Styles.largeFontSize
        font.bold: true
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        spacing: 16
        DebugActionButton {
            objectName: "showLogsButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: qsTr("Show")
            glyph: "\ue8f4" // visibility
            fillColor: "#1E88E5"
            busy: root.busy
            onClicked: root.settingsDebugBloc.showLogs()
        }
        DebugActionButton {
            objectName: "eraseLogsButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: qsTr("Erase")
            glyph: "\ue872" // delete
            fillColor: AppColors.red
            busy: root.busy
            onClicked: confirmation.open()
        }
    }

    Dialog {
        id: confirmation
        objectName: "eraseLogsConfirmation"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(400, root.width - 32)
        modal: true
        title: qsTr("Confirm Erase")
        contentItem: PlainLabel {
            text: qsTr("Are you sure you want to erase the log file? This action cannot be undone.")
            wrapMode: Text.Wrap
        }
        footer: RowLayout {
            spacing: 8
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "cancelEraseLogs"
                text: qsTr("Cancel")
                flat: true
                onClicked: confirmation.reject()
            }
            Button {
                objectName: "confirmEraseLogs"
                Layout.rightMargin: 8
                flat: true
                contentItem: PlainText {
                    text: qsTr("Erase")
                    color: AppColors.red
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    font.capitalization: Font.AllUppercase
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: confirmation.accept()
            }
        }
        onAccepted: root.settingsDebugBloc.eraseLogs()
    }
}
