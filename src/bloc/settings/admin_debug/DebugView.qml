import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Settings

// The administrator's debug screen: six icon tabs (build and flags, account, stored settings,
// audio devices, permissions, actions) under an app bar with a refresh button. Without the
// controller (debug level other than admin) the page is empty. Leaving it saves nothing.
SimplePage {
    id: root

    objectName: "debugView"

    required property DebugBloc debugBloc
    required property SettingsNavigation settingsNavigation
    readonly property bool available: root.debugBloc !== null

    title: qsTr("Debug")
    returnButtonHandler: () => root.settingsNavigation.leave(false)

    ToolButton {
        objectName: "debugRefreshButton"
        parent: root.header
        visible: root.available
        anchors.right: parent ? parent.right : undefined
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        Accessible.name: qsTr("Refresh")
        contentItem: MaterialIcon {
            text: "\ue5d5" // refresh
            color: AppColors.black75
        }
        onClicked: root.debugBloc.reload()
    }

    EmptyPage {
        objectName: "debugEmptyPage"
        anchors.fill: parent
        visible: !root.available
        key: ""
    }

    // Made only with a controller (the tabs bind to it throughout).
    Loader {
        id: tabsLoader
        anchors.fill: parent
        Component.onCompleted: {
            if (root.available)
                tabsLoader.setSource("DebugTabs.qml", {
                    "debugBloc": root.debugBloc
                });
        }
    }

    Connections {
        target: root.debugBloc
        function onReconnectConfirmationRequested(calls: int) {
            reconnectConfirmation.calls = calls;
            reconnectConfirmation.open();
        }
    }

    Dialog {
        id: reconnectConfirmation
        objectName: "reconnectConfirmation"

        property int calls: 0

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, root.width - 32)
        modal: true
        title: qsTr("Reconnect the line?")
        contentItem: PlainLabel {
            text: Translations.format(qsTr("Reconnecting with the new registration server ends the current calls ({count})."), {
                count: String(reconnectConfirmation.calls)
            })
            wrapMode: Text.Wrap
        }
        footer: RowLayout {
            spacing: 8
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "cancelReconnect"
                text: qsTr("Cancel")
                flat: true
                onClicked: reconnectConfirmation.reject()
            }
            Button {
                objectName: "confirmReconnect"
                Layout.rightMargin: 8
                text: qsTr("Reconnect")
                flat: true
                onClicked: reconnectConfirmation.accept()
            }
        }
        onAccepted: root.debugBloc.save(true)
    }
}
