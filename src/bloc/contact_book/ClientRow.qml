import QtQuick
import QtQuick.Controls
import Telvano.Ui
import Telvano.Voip

// One client of the clients tab: avatar, name and main contact, the call (or, when picking a
// client, the add) button, and its actions when expanded.
SliverExpandableTile {
    id: root

    required property contactBookClient modelData
    required property ContactBookBloc contactBookBloc
    required property VoIPBloc voipBloc
    property bool isPickClient: false
    property string pickNumber

    signal openClientRequested(double clientId)
    signal editClientRequested(double clientId, string number)
    signal messageRequested(string phone, string googleClientId)
    signal insideInfoRequested(string clientId, string number)
    signal addToClientRequested(double clientId, string number)

    objectName: "clientRow"

    leading: Component {
        AbstractButton {
            implicitWidth: 48
            implicitHeight: 48
            enabled: !root.isPickClient
            onClicked: root.openClientRequested(root.modelData.id)
            contentItem: Avatar {
                name: root.modelData.fullName
                size: 48
                isMobile: root.modelData.isImportedFromPhone
            }
            background: null
        }
    }
    title: Component {
        Text {
            text: root.modelData.title
            elide: Text.ElideRight
            font.pixelSize: Styles.mediumFontSize
            font.weight: Font.DemiBold
            color: AppColors.nearBlack
            ToolTip.visible: titleHover.hovered && truncated
            ToolTip.text: root.modelData.title
            HoverHandler {
                id: titleHover
            }
        }
    }
    subtitle: Component {
        Text {
            visible: text.length > 0
            text: root.modelData.mainContact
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
                onAddRequested: (id, number) => root.addToClientRequested(id, number)
            }
            TileCallButton {
                visible: !root.isPickClient
                anchors.centerIn: parent
                number: root.modelData.mainContact
                clientId: root.modelData.googleClientId
                callsCount: root.voipBloc.state.callsCount
                isDisabled: !root.modelData.hasPhone
                onCallRequested: (number, clientId) => root.voipBloc.callNumber(number, clientId)
            }
        }
    }
    expandedContent: Component {
        MenuTileChildren {
            TileMenuButton {
                objectName: "clientInfo"
                icon: "contact_information"
                label: qsTr("Info") + "\n"
                pressAction: () => root.openClientRequested(root.modelData.id)
            }
            TileMenuButton {
                objectName: "clientEdit"
                visible: !root.contactBookBloc.state.crmIntegrationExists
                icon: "edit"
                label: qsTr("Edit \ncontact")
                pressAction: () => root.editClientRequested(root.modelData.id, root.modelData.mainContact)
            }
            TileMenuButton {
                objectName: "clientMessage"
                icon: "send_message"
                iconGrey: !root.modelData.hasPhone
                label: qsTr("Message") + "\n"
                pressAction: root.modelData.hasMainContact && root.modelData.hasPhone
                             ? () => root.messageRequested(root.modelData.firstPhone, root.modelData.googleClientId)
                             : null
            }
            TileMenuButton {
                objectName: "clientInsideInfo"
                icon: "ostrel_info"
                label: root.modelData.googleClientId.length > 0 ? qsTr("Ostrel\ninfo") : qsTr("Ostrel is\nempty")
                pressAction: root.modelData.googleClientId.length > 0
                             ? () => root.insideInfoRequested(root.modelData.googleClientId,
                                                              root.modelData.hasMainContact && root.modelData.hasPhone
                                                              ? root.modelData.firstPhone : "")
                             : null
            }
        }
    }
}
