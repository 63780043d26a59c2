import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// The dialogue's actions menu behind the three dots: the entries that apply to this
// dialogue (call, the mini-CRM card, the visitor panel, sending to the CRM, transfer),
// each with its picture; `chosen` carries the entry's value.
ToolButton {
    id: root

    required property string phone
    required property bool websiteChatWithoutName
    required property bool hasMiniCrmCard
    property bool crmIntegrationExists: false
    property bool crmIntegrationEnabled: false
    property bool crmRequestsDisabled: false

    signal chosen(int value)

    // Call, edit contact, create contact, add to existing, visitor info, send to CRM, transfer.
    readonly property var entries: {
        const noCrm = !root.crmIntegrationEnabled && !root.crmIntegrationExists;
        const hasPhone = root.phone.length > 0;
        const all = [
            {
                "value": 4,
                "label": qsTr("Call"),
                "icon": "call",
                "shown": hasPhone
            },
            {
                "value": 3,
                "label": qsTr("Edit contact"),
                "icon": "edit",
                "shown": hasPhone && noCrm && root.hasMiniCrmCard
            },
            {
                "value": 1,
                "label": qsTr("Create contact"),
                "icon": "add_contact",
                "shown": hasPhone && noCrm && !root.hasMiniCrmCard
            },
            {
                "value": 2,
                "label": qsTr("Add to existing"),
                "icon": "add_to_contact",
                "shown": hasPhone && noCrm && !root.hasMiniCrmCard
            },
            {
                "value": 0,
                "label": qsTr("Ostrel info"),
                "icon": "ostrel_info",
                "shown": true
            },
            {
                "value": 5,
                "label": qsTr("Send client data to CRM"),
                "icon": "sendToCRM",
                "shown": !hasPhone && !root.crmRequestsDisabled && root.crmIntegrationEnabled && root.crmIntegrationExists && !root.websiteChatWithoutName
            },
            {
                "value": 6,
                "label": qsTr("Transfer dialog"),
                "icon": "transfer_dialog",
                "shown": true
            }
        ];
        return all.filter(entry => entry.shown);
    }

    objectName: "dialogActionsButton"
    implicitWidth: 40
    contentItem: MaterialIcon {
        text: "\ue5d3" // more_horiz
        size: 24
        color: "#FF4BAE50"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    // The menu is made when first opened: the chat page's first frame does not wait for it.
    onClicked: {
        menuLoader.active = true;
        (menuLoader.item as Menu).popup(root, root.width - 260, root.height);
    }

    Loader {
        id: menuLoader
        active: false
        // Not a bound component: Qt 6.4 will not make a bound component in this Loader
        // ("outside its creation context"); the linter then reads `root` as unqualified.
        // qmllint disable unqualified
        sourceComponent: Menu {
            objectName: "dialogActionsMenu"
            width: 260

            Repeater {
                model: root.entries
                delegate: MenuItem {
                    id: entry
                    required property var modelData
                    objectName: "dialogAction" + entry.modelData.value
                    height: 48
                    contentItem: RowLayout {
                        spacing: 20
                        AppIcon {
                            source: AppIcons.popupMenuIcon(entry.modelData.icon)
                            size: 24
                            color: AppColors.black60
                        }
                        PlainText {
                            Layout.fillWidth: true
                            text: entry.modelData.label
                            font.pixelSize: Styles.mediumFontSize
                            color: AppColors.nearBlack
                            elide: Text.ElideRight
                        }
                    }
                    onTriggered: root.chosen(entry.modelData.value)
                }
            }
        }
        // qmllint enable unqualified
    }
}
