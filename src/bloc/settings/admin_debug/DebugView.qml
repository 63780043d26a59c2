pragma ComponentBehavior: Bound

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

    Loader {
        anchors.fill: parent
        active: root.available
        sourceComponent: tabs
    }

    Component {
        id: tabs

        ColumnLayout {
            spacing: 0

            TabBar {
                id: bar
                objectName: "debugTabBar"
                Layout.fillWidth: true
                Repeater {
                    model: ["\ue88e", "\ue853", "\ue1db", "\ue310", "\ue32a", "\ue8b8"] // info, account, storage, headset, shield, settings
                    delegate: TabButton {
                        id: tab
                        required property string modelData
                        contentItem: MaterialIcon {
                            text: tab.modelData
                            color: tab.checked ? AppColors.green : AppColors.black60
                        }
                    }
                }
            }

            StackLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: bar.currentIndex

                DebugTab {
                    objectName: "debugInformationTab"
                    DebugKeyValueList {
                        rows: root.debugBloc.state.appInfoRows
                    }
                    DebugDoubleDivider {}
                    DebugKeyValueList {
                        rows: root.debugBloc.state.pushTokenRows
                    }
                    DebugDoubleDivider {}
                    DebugKeyValueList {
                        rows: root.debugBloc.state.debugFlagRows
                    }
                }
                DebugTab {
                    objectName: "debugAccountTab"
                    DebugKeyValueList {
                        rows: root.debugBloc.state.accountRows
                    }
                }
                DebugTab {
                    objectName: "debugStorageTab"
                    DebugKeyValueList {
                        rows: root.debugBloc.state.storageRows
                    }
                }
                DebugTab {
                    objectName: "debugDevicesTab"
                    DebugKeyValueList {
                        rows: root.debugBloc.state.inputDeviceRows
                    }
                    Rectangle {
                        width: parent ? parent.width : 0
                        height: 1
                        color: AppColors.black60
                    }
                    DebugKeyValueList {
                        rows: root.debugBloc.state.outputDeviceRows
                    }
                }
                DebugTab {
                    objectName: "debugPermissionsTab"
                    DebugKeyValueList {
                        rows: root.debugBloc.state.permissionRows
                    }
                }
                DebugActionsTab {
                    objectName: "debugActionsTab"
                    debugBloc: root.debugBloc
                    onSaveRequested: root.debugBloc.save(false)
                }
            }
        }
    }

    Connections {
        target: root.debugBloc // qmllint disable type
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
        contentItem: Label {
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
