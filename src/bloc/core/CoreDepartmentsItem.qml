pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// The agent's departments: the first one's chip and "+N" for the others, or every chip
// when expanded (the header expands it when there are two or more).
ColumnLayout {
    id: root

    objectName: "coreDepartments"

    required property var departments
    property bool expanded: false
    readonly property int count: root.departments.length

    spacing: 8

    component Chip: Rectangle {
        id: chip
        property string text
        implicitWidth: Math.min(label.implicitWidth + 24, root.width)
        implicitHeight: 28
        radius: 16
        color: "#EFEFEF"
        PlainText {
            id: label
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            verticalAlignment: Text.AlignVCenter
            text: chip.text
            color: "#333333"
            font.pixelSize: Styles.smallFontSize
            elide: Text.ElideRight
        }
    }

    AbstractButton {
        objectName: "departmentsHeader"
        Layout.fillWidth: true
        enabled: root.count >= 2
        onClicked: root.expanded = !root.expanded
        contentItem: RowLayout {
            PlainText {
                Layout.fillWidth: true
                text: qsTr("Departments") + ":"
                color: AppColors.grey
                font.pixelSize: Styles.mediumFontSize
            }
            MaterialIcon {
                visible: root.count >= 2
                text: "\ue313" // expand_more
                size: 20
                color: AppColors.grey
                rotation: root.expanded ? 180 : 0
                Behavior on rotation {
                    NumberAnimation {
                        duration: 200
                    }
                }
            }
        }
    }
    RowLayout {
        objectName: "departmentsCollapsed"
        visible: !root.expanded
        Layout.fillWidth: true
        spacing: 8
        Chip {
            Layout.maximumWidth: root.width - (more.visible ? more.width + 8 : 0)
            text: root.count > 0 ? root.departments[0] : ""
        }
        Chip {
            id: more
            objectName: "departmentsMore"
            visible: root.count > 1
            text: "+" + (root.count - 1)
        }
        Item {
            Layout.fillWidth: true
        }
    }
    Flow {
        objectName: "departmentsExpanded"
        visible: root.expanded
        Layout.fillWidth: true
        spacing: 8
        Repeater {
            model: root.expanded ? root.departments : []
            delegate: Chip {
                required property string modelData
                text: modelData
            }
        }
    }
}
