pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Settings

// The debug screen's six icon tabs: build and flags, account, stored settings, audio devices,
// permissions and actions.
ColumnLayout {
    id: root

    required property DebugBloc debugBloc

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
