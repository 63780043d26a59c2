pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.ContactPage

// A mini-CRM client's page: picture, name, organisations, the SMS, call and visitor buttons
// and every contact direction; without a CRM integration a menu edits or removes the client.
SimplePage {
    id: root

    required property ContactPageController contactPageController
    required property contactPageClientArgs args

    title: qsTr("Contact Info")

    ContactPageFeedback {
        controller: root.contactPageController
        host: root
    }
    Dialog {
        id: confirm
        objectName: "removeContactDialog"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Delete contact?")
        footer: RowLayout {
            spacing: 12
            Item {
                Layout.fillWidth: true
            }
            PrimaryButton {
                objectName: "confirmRemoveButton"
                text: qsTr("Yes")
                pressAction: function() {
                    confirm.close();
                    root.contactPageController.removeClient(root.args);
                }
            }
            CancelButton {
                text: qsTr("No")
                pressAction: function() { confirm.close(); }
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }
    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 0
            Avatar {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 20
                size: 100
                name: root.args.fullName
            }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 12
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.args.fullName
                font.pixelSize: Styles.extraLargeFontSize
                color: AppColors.nearBlack
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                visible: root.args.organizations.length > 0
                wrapMode: Text.Wrap
                text: root.args.organizations
                font.pixelSize: Styles.extraLargeFontSize
                color: AppColors.black75
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 320
                Layout.topMargin: 16
                Layout.bottomMargin: 16
                ClientActionButton {
                    objectName: "smsButton"
                    glyph: "\ue0c9"
                    available: root.args.hasPhone
                    availableColor: "#2F80ED"
                    tip: root.args.hasPhone ? qsTr("Send SMS") : qsTr("Contact has no number")
                    onActivated: root.contactPageController.sendSms(root.args)
                }
                ClientActionButton {
                    objectName: "callButton"
                    glyph: "\ue0b0"
                    available: root.args.hasPhone
                    availableColor: AppColors.green
                    tip: root.args.hasPhone ? qsTr("Call") : qsTr("Contact has no number")
                    onActivated: root.contactPageController.callClient(root.args)
                }
                ClientActionButton {
                    objectName: "visitorButton"
                    glyph: "\ue88e"
                    available: root.args.hasClientId
                    availableColor: "#56CCF2"
                    tip: root.args.hasClientId ? qsTr("Ostrel info") : qsTr("No ostrel info")
                    onActivated: root.contactPageController.openVisitorInfo(root.args)
                }
            }
            Repeater {
                model: root.args.rows
                delegate: ContactRow {
                    id: row
                    Layout.fillWidth: true
                    onTapped: root.contactPageController.tapClientRow(root.args, row.index)
                    onLongPressed: root.contactPageController.copyClientRow(root.args, row.index)
                }
            }
        }
    }
    ToolButton {
        objectName: "clientMenuButton"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: 8
        z: 1
        visible: root.args.showMenu
        text: "\ue5d4"
        font.family: Styles.materialIcons
        font.pixelSize: 24
        onClicked: menu.open()
        Menu {
            id: menu
            MenuItem {
                objectName: "editContactItem"
                text: qsTr("Edit contact")
                onTriggered: root.contactPageController.editClient(root.args)
            }
            MenuItem {
                objectName: "removeContactItem"
                visible: root.args.canRemove
                height: visible ? implicitHeight : 0
                text: qsTr("Remove contact")
                onTriggered: confirm.open()
            }
        }
    }
}
