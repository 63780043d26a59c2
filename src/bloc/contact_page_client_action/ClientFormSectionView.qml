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
        delegate: ContactPageField {
            id: field
            required property clientFormRow modelData
            objectName: "contactRow"
            Layout.fillWidth: true
            label: field.modelData.label
            hint: field.modelData.hint
            leadingIcon: field.modelData.icon === "phone" ? "\ue0cd"
                       : field.modelData.icon === "alternate_email" ? "\ue0e6"
                       : field.modelData.icon === "mail" ? "\ue158" : "\ue7fd"
            autofocus: field.modelData.isNew && field.modelData.text.length === 0
            text: field.modelData.text
            errorText: field.modelData.error
            onEdited: text => root.bloc.setRowText(field.modelData.contactId, text)
            menu: Component {
                ToolButton {
                    objectName: "rowMenuButton"
                    text: "\ue5d4"
                    font.family: Styles.materialIcons
                    font.pixelSize: 20
                    onClicked: rowMenu.open()
                    Menu {
                        id: rowMenu
                        MenuItem {
                            objectName: "deleteRowItem"
                            text: qsTr("Delete")
                            onTriggered: root.bloc.removeRow(field.modelData.contactId)
                        }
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
