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
    // "Delete contact?" with two equal buttons, narrowed to fit a narrow window.
    Dialog {
        id: confirm
        objectName: "removeContactDialog"
        readonly property real buttonWidth: Math.min(160, (confirm.availableWidth - 12) / 2 - 10)
        anchors.centerIn: Overlay.overlay
        width: Math.min(400, (parent ? parent.width : 400) - 32)
        modal: true
        padding: 20
        contentItem: ColumnLayout {
            spacing: 20
            PlainText {
                Layout.fillWidth: true
                text: qsTr("Delete contact?")
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Styles.largeFontSize
                font.weight: Font.DemiBold
                color: AppColors.nearBlack
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 12
                PrimaryButton {
                    objectName: "confirmRemoveButton"
                    text: qsTr("Yes")
                    minimumWidth: confirm.buttonWidth
                    pressAction: function() {
                        confirm.close();
                        root.contactPageController.removeClient(root.args);
                    }
                }
                CancelButton {
                    objectName: "cancelRemoveButton"
                    text: qsTr("No")
                    minimumWidth: confirm.buttonWidth
                    pressAction: function() { confirm.close(); }
                }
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
                objectName: "clientAvatar"
                size: 100
                initialsPixelSize: 34
                name: root.args.fullName
                isMobile: root.args.isImportedFromPhone
            }
            PlainText {
                Layout.fillWidth: true
                Layout.topMargin: 12
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.args.fullName
                textFormat: Text.PlainText
                font.pixelSize: Styles.extraLargeFontSize
                color: AppColors.nearBlack
            }
            PlainText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                visible: root.args.organizations.length > 0
                wrapMode: Text.Wrap
                text: root.args.organizations
                textFormat: Text.PlainText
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
    // The menu stands in the app bar, at the right of the title.
    ToolButton {
        objectName: "clientMenuButton"
        parent: root.header
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.rightMargin: 4
        implicitWidth: 42
        implicitHeight: 42
        visible: root.args.showMenu
        // The app bar's own text colour is white: the dots are drawn as its back arrow is.
        contentItem: PlainText {
            text: "\ue5d4" // more_vert
            font.family: Styles.materialIcons
            font.pixelSize: 24
            color: AppColors.black75
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: menu.open()
        Menu {
            id: menu
            x: parent.width - width
            y: parent.height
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
