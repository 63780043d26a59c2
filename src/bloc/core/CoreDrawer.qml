pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Authentication
import Telvano.Core

// The side drawer: who is working and on which line, the project and the departments, the
// status menu (online and the three do-not-disturb choices), the settings and sign-out.
// It closes after every choice.
Drawer {
    id: root

    objectName: "coreDrawer"

    required property CoreBloc coreBloc
    required property AuthenticationBloc authenticationBloc
    required property AppNavigator navigator

    readonly property coreAgentCard agent: CoreViewRules.agentCard(root.coreBloc.state)
    readonly property bool statusesLoaded: CoreViewRules.customStatusesLoaded(root.coreBloc.state)
    readonly property int currentRow: CoreViewRules.menuRowId(root.coreBloc.state.appStatus)

    width: Styles.drawerWidth ? Styles.drawerWidth : 304
    height: parent ? parent.height : 0
    edge: Qt.LeftEdge

    // A do-not-disturb row opens the picker of the project's own statuses when it has any.
    function choose(rowId: int) {
        if (rowId > 0 && root.statusesLoaded && root.coreBloc.state.customStatuses.length > 0) {
            root.close();
            picker.open({
                "coreBloc": root.coreBloc,
                "rowId": rowId
            });
            return;
        }
        root.coreBloc.setAppStatus(CoreViewRules.fixedStatus(rowId));
        root.close();
    }

    RouteOpener {
        id: picker
        navigator: root.navigator
        name: RouteNames.customStatusesSheet
        kind: RouteOpener.Sheet
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.preferredHeight: 1
        color: AppColors.black12
    }

    component InfoRow: RowLayout {
        id: info
        property string glyph
        property string text
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 12
        MaterialIcon {
            text: info.glyph
            size: 20
            color: AppColors.grey
        }
        PlainText {
            Layout.fillWidth: true
            text: info.text
            color: AppColors.grey
            font.pixelSize: Styles.mediumFontSize
            elide: Text.ElideRight
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "drawerProfile"
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            Avatar {
                name: root.agent.employeeFio
                size: 48
                statusColor: root.coreBloc.state.appStatus.color
            }
            PlainText {
                objectName: "drawerName"
                Layout.fillWidth: true
                text: root.agent.employeeFio
                textFormat: Text.PlainText
                font.pixelSize: Styles.largeFontSize
                font.weight: Font.DemiBold
                color: AppColors.nearBlack
                elide: Text.ElideRight
            }
        }
        InfoRow {
            glyph: "\ue7fd" // person
            text: qsTr("Internal number") + ": " + root.agent.extensionNumber
        }
        InfoRow {
            Layout.topMargin: 6
            Layout.bottomMargin: 12
            glyph: "\ue0cd" // phone
            text: qsTr("SIP") + ": " + root.agent.sip
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 3
            ProgressBar {
                objectName: "statusesLoading"
                anchors.fill: parent
                visible: !root.statusesLoaded
                indeterminate: true
            }
            Rectangle {
                visible: root.statusesLoaded
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                color: AppColors.black12
            }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: menu.implicitHeight
            ScrollBar.vertical: ScrollBar {}
            ColumnLayout {
                id: menu
                width: parent.width
                spacing: 0
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    spacing: 2
                    PlainText {
                        text: qsTr("Project")
                        color: AppColors.grey
                        font.pixelSize: Styles.smallFontSize
                    }
                    PlainText {
                        objectName: "drawerHost"
                        Layout.fillWidth: true
                        text: root.agent.host
                        textFormat: Text.PlainText
                        color: AppColors.nearBlack
                        font.pixelSize: Styles.mediumFontSize
                        elide: Text.ElideRight
                    }
                }
                Divider {}
                CoreDepartmentsItem {
                    visible: root.agent.departments.length > 0
                    Layout.fillWidth: true
                    Layout.fillHeight: false
                    Layout.margins: 16
                    departments: root.agent.departments
                }
                Divider {
                    visible: root.agent.departments.length > 0
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    spacing: 4
                    PlainText {
                        text: qsTr("Select status")
                        color: AppColors.nearBlack
                        font.pixelSize: Styles.largeFontSize
                        font.weight: Font.DemiBold
                    }
                    PlainText {
                        Layout.fillWidth: true
                        text: qsTr("Your status affects operator availability in the project")
                        color: AppColors.grey
                        font.pixelSize: Styles.smallFontSize
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
                Repeater {
                    model: [
                        {
                            "label": qsTr("Online"),
                            "color": "#4BAE50",
                            "badge": "dot"
                        },
                        {
                            "label": qsTr("Do not disturb (1h)"),
                            "color": "#F2934A",
                            "badge": "dndOneHour"
                        },
                        {
                            "label": qsTr("Do not disturb (1d)"),
                            "color": "#F2BD4A",
                            "badge": "dndAllDay"
                        },
                        {
                            "label": qsTr("Do not disturb"),
                            "color": "#EB5757",
                            "badge": "dnd"
                        }
                    ]
                    delegate: CoreTopMenuItemView {
                        id: row
                        required property int index
                        required property var modelData
                        objectName: "statusRow" + row.index
                        Layout.fillWidth: true
                        label: row.modelData.label
                        statusColor: row.modelData.color
                        enabled: row.index === 0 || root.statusesLoaded
                        selected: row.enabled && root.currentRow === row.index
                        subtitle: row.selected && root.coreBloc.state.appStatus.isCustom ? root.coreBloc.state.appStatus.name : ""
                        onClicked: root.choose(row.index)
                        StatusIcon {
                            anchors.centerIn: parent
                            kind: row.modelData.badge
                            isAvatar: false
                        }
                    }
                }
            }
        }

        Divider {}
        CoreTopMenuItemView {
            objectName: "settingsRow"
            Layout.fillWidth: true
            label: qsTr("Settings")
            onClicked: {
                root.close();
                root.navigator.push(RouteNames.settings);
            }
            MaterialIcon {
                anchors.centerIn: parent
                text: "\ue8b8"
                size: 22
                color: "#263238"
            }
        }
        CoreTopMenuItemView {
            objectName: "logoutRow"
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            label: qsTr("Logout")
            labelColor: "#EB5757"
            onClicked: {
                root.authenticationBloc.logout();
                root.close();
            }
            MaterialIcon {
                anchors.centerIn: parent
                text: "\ue9ba" // logout
                size: 22
                color: "#EB5757"
            }
        }
    }
}
