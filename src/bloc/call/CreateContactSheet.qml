import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Call

// "Select action" for a caller without a client card: create a new client with the number,
// or add the number to an existing one through the contact book's client picker.
SheetSurface {
    id: root

    objectName: "createContactSheet"

    required property CallPageActions callPageActions
    required property string number
    required property string clientId

    implicitWidth: Styles.displayWidth
    implicitHeight: Math.min(750, Styles.displayHeight * 0.6)

    component ActionRow: ItemDelegate {
        id: action
        property url picture
        property string label
        Layout.fillWidth: true
        leftPadding: 10
        rightPadding: 10
        topPadding: 20
        bottomPadding: 20
        contentItem: RowLayout {
            spacing: 10
            Image {
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                source: action.picture
                sourceSize.width: 32
                fillMode: Image.PreserveAspectFit
            }
            PlainText {
                Layout.fillWidth: true
                text: action.label
                font.pixelSize: Styles.mediumFontSize
                color: AppColors.nearBlack
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 50
            Layout.leftMargin: 12
            spacing: 4
            PlainText {
                objectName: "createContactTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                text: qsTr("Select action")
                font.pixelSize: Styles.largeFontSize
                font.weight: Font.DemiBold
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: AppColors.black12
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            ActionRow {
                objectName: "createNewContact"
                picture: "qrc:/assets/images/popup_menu_icons/add_contact.svg"
                label: qsTr("Create new contact")
                onClicked: {
                    root.callPageActions.createContact(root.number, root.clientId);
                    root.close(undefined);
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: AppColors.black12
            }
            ActionRow {
                objectName: "addToExisting"
                picture: "qrc:/assets/images/popup_menu_icons/add_to_contact.svg"
                label: qsTr("Add to existing")
                onClicked: {
                    root.callPageActions.addToExistingContact(root.number);
                    root.close(undefined);
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: AppColors.black12
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
