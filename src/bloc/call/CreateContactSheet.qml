import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.Core

// The navigator and the agent's status are types of the logic library that qmllint
// reads without their members.
// qmllint disable property type compiler

// "Select action" for a caller without a client card: create a new client with the number,
// or add the number to an existing one ("Select contact", with a way back).
SheetSurface {
    id: root

    objectName: "createContactSheet"

    required property VoIPBloc voipBloc
    required property AppNavigator navigator
    required property string number
    required property string clientId
    property bool isSelectContact: false

    implicitWidth: Styles.displayWidth
    implicitHeight: Math.min(750, Styles.displayHeight * 0.6)

    component ActionRow: ItemDelegate {
        id: action
        property string glyph
        property string label
        Layout.fillWidth: true
        leftPadding: 10
        rightPadding: 10
        topPadding: 20
        bottomPadding: 20
        contentItem: RowLayout {
            spacing: 10
            MaterialIcon {
                Layout.preferredWidth: 32
                text: action.glyph
                size: 28
                color: AppColors.green
            }
            Text {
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
            ToolButton {
                objectName: "selectContactBack"
                visible: root.isSelectContact
                Accessible.name: qsTr("Back")
                contentItem: MaterialIcon {
                    text: "\ue5c4"
                    size: 22
                    color: AppColors.black75
                }
                onClicked: root.isSelectContact = false
            }
            Text {
                objectName: "createContactTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                text: root.isSelectContact ? qsTr("Select contact") : qsTr("Select action")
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
            visible: !root.isSelectContact
            Layout.fillWidth: true
            spacing: 0
            ActionRow {
                objectName: "createNewContact"
                glyph: "\ue7fe" // person_add
                label: qsTr("Create new contact")
                onClicked: {
                    if (CoreViewRules.hasView("ContactPageClientActionView")) {
                        root.navigator.push("ContactPageClientActionView", {
                                "phone": root.number,
                                "clientId": root.number.length < 6 ? "" : root.clientId,
                                "crmIntegrationExists": false,
                                "isDisabledSaveBtn": true
                            });
                        root.close(undefined);
                    } else {
                        SnackBars.alert(root, qsTr("Not implement"), {});
                    }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: AppColors.black12
            }
            ActionRow {
                objectName: "addToExisting"
                glyph: "\ue7f0" // group_add
                label: qsTr("Add to existing")
                onClicked: root.isSelectContact = true
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: AppColors.black12
            }
        }
        Rectangle {
            objectName: "selectContactPanel"
            visible: root.isSelectContact
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 10
            color: "white"
            EmptyPage {
                anchors.fill: parent
                key: "coming_soon"
            }
        }
        Item {
            visible: !root.isSelectContact
            Layout.fillHeight: true
        }
    }
}
