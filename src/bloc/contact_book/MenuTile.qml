import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.ContactBook
import Telvano.ContactPageClientAction

// The actions under an open call-history or visitor row, by what is known of its number:
// with a CRM integration Message, visitor information and Copy; for a number that is no
// mini-CRM client yet (no contactId) Create, Add to existing, Message and a menu with the
// visitor information and Copy; for a known client Edit, Message, visitor information, Copy.
// The client form and the client picker open through the list page's `cardActions`, whose
// `saved` the page follows to read its list again.
MenuTileChildren {
    id: root

    // The list page's openers: its navigator, its controller (handed to the client form), the
    // stored user's CRM flag and project.
    required property ClientCardActions cardActions
    // The mini-CRM client id known for the number; 0 or less when none.
    property double contactId: 0
    // The visitor's analytics client id; may be empty.
    property string clientId
    // The name known for the number; may be empty.
    property string clientName
    // The row's number, cleared.
    property string number
    readonly property bool crmIntegrationExists: root.cardActions.crmIntegrationExists

    objectName: "menuTile"

    readonly property bool isCreateSet: !root.crmIntegrationExists && root.contactId <= 0
    readonly property bool isEditSet: !root.crmIntegrationExists && root.contactId > 0
    readonly property bool hasVisitor: root.clientId.length > 0

    function openInsideInfo() {
        ContactBookPages.openInsideInfo(root.cardActions.navigator, root.clientId, root.number);
    }

    TileMenuButton {
        objectName: "menuTileCreate"
        visible: root.isCreateSet
        iconName: "add_contact"
        label: qsTr("Create new\ncontact")
        pressAction: () => root.cardActions.createContact(root.number, root.clientName, root.clientId)
    }
    TileMenuButton {
        objectName: "menuTileAddToExisting"
        visible: root.isCreateSet
        iconName: "add_to_contact"
        label: qsTr("Add to\nexisting")
        pressAction: () => root.cardActions.addToExisting(root.number)
    }
    TileMenuButton {
        objectName: "menuTileEdit"
        visible: root.isEditSet
        iconName: "edit"
        label: qsTr("Edit \ncontact")
        pressAction: () => root.cardActions.editContact(root.contactId, root.number)
    }
    TileMenuButton {
        objectName: "menuTileMessage"
        iconName: "send_message"
        label: qsTr("Message") + "\n"
        pressAction: () => ContactBookPages.openSmsChat(root.cardActions.navigator, root.number, root.clientId)
    }
    TileMenuButton {
        objectName: "menuTileInsideInfo"
        visible: !root.isCreateSet
        iconName: "ostrel_info"
        iconGrey: !root.hasVisitor
        label: root.hasVisitor ? qsTr("Ostrel\ninfo") : root.isEditSet ? qsTr("Ostrel is\nempty") : qsTr("Ostrel is empty")
        pressAction: root.hasVisitor ? () => root.openInsideInfo() : null
    }
    TileMenuButton {
        objectName: "menuTileCopy"
        visible: !root.isCreateSet
        iconName: "copy"
        label: qsTr("Copy") + "\n"
        pressAction: () => TileActions.copyNumber(root, root.number)
    }
    AbstractButton {
        id: more
        objectName: "menuTileMore"
        visible: root.isCreateSet
        Layout.alignment: Qt.AlignTop
        implicitWidth: 48
        implicitHeight: 48
        hoverEnabled: true
        background: Rectangle {
            radius: width / 2
            color: "black"
            opacity: more.hovered ? 0.05 : 0
        }
        contentItem: MaterialIcon {
            text: "\ue5d3" // more_horiz
            color: AppColors.black60
        }
        onClicked: moreMenu.open()

        Menu {
            id: moreMenu
            objectName: "menuTileMoreMenu"
            y: more.height
            MenuItem {
                objectName: "menuTileMoreInsideInfo"
                implicitHeight: 48
                enabled: root.hasVisitor
                text: root.hasVisitor ? qsTr("Ostrel info") : qsTr("Ostrel is empty")
                // The kit gives the path inside the resources; a menu entry reads it as a URL.
                icon.source: "qrc:/" + AppIcons.popupMenuIcon("ostrel_info")
                onTriggered: root.openInsideInfo()
            }
            MenuItem {
                objectName: "menuTileMoreCopy"
                implicitHeight: 48
                text: qsTr("Copy")
                icon.source: "qrc:/" + AppIcons.popupMenuIcon("copy")
                onTriggered: TileActions.copyNumber(root, root.number)
            }
        }
    }
}
