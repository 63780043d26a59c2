pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.ContactPageClientAction

// The rows of one contact kind, then its add button or, at five entries, the limit note.
ColumnLayout {
    id: root

    required property clientFormSection modelData
    required property int index
    required property ContactPageClientActionBloc bloc

    spacing: 4

    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 4
        visible: root.index > 0
        height: 1
        color: AppColors.black12
    }
    Repeater {
        model: root.modelData.rows
        delegate: RowLayout {
            id: rowItem
            required property clientFormRow modelData
            Layout.fillWidth: true
            spacing: 0
            ContactPageField {
                objectName: "contactRow"
                Layout.fillWidth: true
                label: rowItem.modelData.label
                hint: rowItem.modelData.hint
                leadingIcon: rowItem.modelData.icon === "phone" ? "\ue0cd"
                           : rowItem.modelData.icon === "alternate_email" ? "\ue0e6"
                           : rowItem.modelData.icon === "mail" ? "\ue158" : "\ue7fd"
                autofocus: rowItem.modelData.isNew && rowItem.modelData.text.length === 0
                text: rowItem.modelData.text
                errorText: rowItem.modelData.error
                onEdited: text => root.bloc.setRowText(rowItem.modelData.contactId, text)
            }
            ToolButton {
                objectName: "rowMenuButton"
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 14
                text: "\ue5d4"
                font.family: Styles.materialIcons
                font.pixelSize: 20
                onClicked: rowMenu.open()
                Menu {
                    id: rowMenu
                    MenuItem {
                        objectName: "deleteRowItem"
                        text: qsTr("Delete")
                        onTriggered: root.bloc.removeRow(rowItem.modelData.contactId)
                    }
                }
            }
        }
    }
    ToolButton {
        objectName: "addRowButton"
        visible: root.modelData.canAdd
        flat: true
        contentItem: Row {
            spacing: 6
            Text {
                text: "\ue145"
                font.family: Styles.materialIcons
                font.pixelSize: 20
                color: AppColors.green
            }
            Text {
                text: root.modelData.addText
                color: AppColors.green
                font.pixelSize: Styles.mediumFontSize
            }
        }
        onClicked: root.bloc.addRow(root.modelData.type)
    }
    Row {
        visible: !root.modelData.canAdd
        spacing: 6
        Text {
            text: "\ue88e"
            font.family: Styles.materialIcons
            font.pixelSize: 18
            color: AppColors.black60
        }
        Text {
            text: root.modelData.limitText
            color: AppColors.black60
            font.pixelSize: Styles.mediumFontSize
        }
    }
}
