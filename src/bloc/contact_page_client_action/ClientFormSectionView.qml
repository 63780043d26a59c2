pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.ContactPageClientAction

// The rows of one contact kind, then its add button or, at five entries, the limit note.
ColumnLayout {
    id: root

    required property clientFormSection section
    required property int sectionIndex
    required property ContactPageClientActionBloc bloc

    spacing: 4

    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 4
        visible: root.sectionIndex > 0
        height: 1
        color: AppColors.black12
    }
    // Counted, not listed, for the reason the page gives: the rows are made again only when
    // one is added or deleted.
    Repeater {
        model: root.section.rows.length
        delegate: RowLayout {
            id: rowItem
            required property int index
            readonly property clientFormRow modelData: root.section.rows[rowItem.index]
            Layout.fillWidth: true
            spacing: 0
            ContactPageField {
                id: field
                objectName: "contactRow"
                Layout.fillWidth: true
                label: rowItem.modelData.label
                hint: rowItem.modelData.hint
                leadingIcon: rowItem.modelData.icon === "phone" ? "\ue0cd"
                           : rowItem.modelData.icon === "alternate_email" ? "\ue0e6"
                           : rowItem.modelData.icon === "mail" ? "\ue158" : "\ue7fd"
                text: rowItem.modelData.text
                errorText: rowItem.modelData.error
                onEdited: text => root.bloc.setRowText(rowItem.modelData.contactId, text)
                // A row the agent just added takes the keyboard once, when it appears; a bound
                // focus would drop it again at the first character typed.
                Component.onCompleted: {
                    if (rowItem.modelData.isNew && rowItem.modelData.text.length === 0)
                        field.input.forceActiveFocus();
                }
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
        visible: root.section.canAdd
        flat: true
        contentItem: Row {
            spacing: 6
            PlainText {
                text: "\ue145"
                font.family: Styles.materialIcons
                font.pixelSize: 20
                color: AppColors.green
            }
            PlainText {
                text: root.section.addText
                color: AppColors.green
                font.pixelSize: Styles.mediumFontSize
            }
        }
        onClicked: root.bloc.addRow(root.section.type)
    }
    Row {
        visible: !root.section.canAdd
        spacing: 6
        PlainText {
            text: "\ue88e"
            font.family: Styles.materialIcons
            font.pixelSize: 18
            color: AppColors.black60
        }
        PlainText {
            text: root.section.limitText
            color: AppColors.black60
            font.pixelSize: Styles.mediumFontSize
        }
    }
}
