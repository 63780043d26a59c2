import QtQuick
import QtQuick.Controls
import Telvano.Ui
import Telvano.Voip
import Telvano.ContactBook

// Not bound components: the tile makes these parts with Loaders, and Qt 6.4's Loader makes no
// bound component; the linter then does not follow this file's id into them.
// qmllint disable unqualified

// One client of the clients tab: avatar, name and main contact, the call (or, when picking a
// client, the add) button, and the client's actions when the row is open.
SliverExpandableTile {
    id: root

    required property contactBookClient modelData
    required property ContactBookBloc contactBookBloc
    required property VoIPBloc voipBloc
    required property AppNavigator navigator
    property int rowIndex: -1
    property bool isPickClient: false
    property string pickNumber
    property QtObject callerBloc: null

    signal closeRequested
    // A tap on the row outside its buttons: open or close its actions.
    signal toggleRequested

    // A press on one of the header's buttons is theirs alone: the header does not also open
    // or close the row.
    property bool buttonPressed: false
    Timer {
        id: buttonRelease
        interval: 400
        onTriggered: root.buttonPressed = false
    }
    function holdToggle() {
        root.buttonPressed = true;
        buttonRelease.restart();
    }
    onTapped: {
        if (!root.buttonPressed)
            root.toggleRequested();
    }

    objectName: "clientRow"

    readonly property bool crmIntegrationExists: root.contactBookBloc.state.crmIntegrationExists
    readonly property bool canMessage: root.modelData.hasMainContact && root.modelData.hasPhone
    readonly property bool hasVisitor: root.modelData.googleClientId.length > 0

    function openClient() {
        ContactBookPages.openClient(root.navigator, root.contactBookBloc, root.rowIndex, root.modelData.id);
    }

    leading: Component {
        AbstractButton {
            objectName: "clientAvatar"
            implicitWidth: 48
            implicitHeight: 48
            enabled: !root.isPickClient
            onPressed: root.holdToggle()
            onClicked: root.openClient()
            background: null
            contentItem: Avatar {
                name: root.modelData.fullName
                size: 48
                isMobile: root.modelData.isImportedFromPhone
            }
        }
    }
    title: Component {
        PlainText {
            id: nameLabel
            objectName: "clientName"
            text: root.modelData.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Styles.mediumFontSize
            font.weight: Font.DemiBold
            color: AppColors.nearBlack
            HoverHandler {
                id: titleHover
            }
            PlainToolTip {
                shown: titleHover.hovered && nameLabel.truncated
                text: root.modelData.title
            }
        }
    }
    subtitle: Component {
        PlainText {
            visible: text.length > 0
            text: root.modelData.mainContact
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Styles.smallFontSize
            color: AppColors.grey
        }
    }
    trailing: Component {
        Item {
            implicitWidth: 40
            implicitHeight: 40
            TileAddButton {
                visible: root.isPickClient
                anchors.centerIn: parent
                clientId: root.modelData.id
                number: root.pickNumber.length > 0 ? root.pickNumber : root.modelData.mainContact
                onPressed: root.holdToggle()
                // The form closes itself and this picker after its save.
                onAddRequested: (id, number) => ContactBookPages.addNumberToClient(root.navigator, root.contactBookBloc, root.rowIndex, id, number, root.callerBloc)
            }
            TileCallButton {
                visible: !root.isPickClient
                anchors.centerIn: parent
                number: root.modelData.mainContact
                clientId: root.modelData.googleClientId
                callsCount: root.voipBloc.state.callsCount
                isDisabled: !root.modelData.hasPhone
                onPressed: root.holdToggle()
                onCallRequested: (number, clientId) => root.voipBloc.callNumber(number, clientId)
            }
        }
    }
    expandedContent: Component {
        MenuTileChildren {
            TileMenuButton {
                objectName: "clientInfo"
                iconName: "contact_information"
                label: qsTr("Info") + "\n"
                pressAction: () => root.openClient()
            }
            TileMenuButton {
                objectName: "clientEdit"
                visible: !root.crmIntegrationExists
                iconName: "edit"
                label: qsTr("Edit \ncontact")
                pressAction: () => ContactBookPages.editClient(root.navigator, root.contactBookBloc, root.rowIndex, root.modelData.id, root.modelData.mainContact, root.callerBloc)
            }
            TileMenuButton {
                objectName: "clientMessage"
                iconName: "send_message"
                iconGrey: !root.modelData.hasPhone
                label: qsTr("Message") + "\n"
                pressAction: root.canMessage ? () => ContactBookPages.openSmsChat(root.navigator, root.modelData.firstPhone, root.modelData.googleClientId) : null
            }
            TileMenuButton {
                objectName: "clientInsideInfo"
                iconName: "ostrel_info"
                label: root.hasVisitor ? qsTr("Ostrel\ninfo") : qsTr("Ostrel is\nempty")
                pressAction: root.hasVisitor ? () => ContactBookPages.openInsideInfo(root.navigator, root.modelData.googleClientId, root.canMessage ? root.modelData.firstPhone : "") : null
            }
        }
    }
}
