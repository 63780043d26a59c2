import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.Core

// The navigator and the agent's status are types of the logic library that qmllint
// reads without their members.
// qmllint disable property type compiler

// The three round controls under the caller card: create or edit the caller's contact,
// place a new call, and the dial pad (tones into the call).
RowLayout {
    id: root

    required property voipCall call
    required property VoIPBloc voipBloc
    required property AppNavigator navigator
    required property bool crmIntegrationExists

    readonly property double contactId: CoreViewRules.contactId(root.call)

    spacing: 0

    component Control: ColumnLayout {
        id: control
        property string label
        default property alias button: holder.data
        spacing: 8
        Item {
            id: holder
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 58
            implicitHeight: 58
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            horizontalAlignment: Text.AlignHCenter
            text: control.label
            color: "white"
            font.pixelSize: Styles.smallFontSize
        }
    }

    function contact() {
        if (root.crmIntegrationExists) {
            SnackBars.alert(root, qsTr("Not implement"), {});
        } else if (root.contactId > 0) {
            if (CoreViewRules.hasView("ContactPageClientActionView"))
                root.navigator.push("ContactPageClientActionView", {
                        "contactId": root.contactId,
                        "phone": root.call.number,
                        "crmIntegrationExists": false,
                        "isDisabledSaveBtn": false
                    });
            else
                SnackBars.alert(root, qsTr("Not implement"), {});
        } else {
            sheets.name = "CreateContactSheet";
            sheets.open({
                    "voipBloc": root.voipBloc,
                    "navigator": root.navigator,
                    "number": root.call.number,
                    "clientId": root.call.clientId
                });
        }
    }

    Item {
        Layout.fillWidth: true
    }
    Control {
        label: root.contactId > 0 ? qsTr("Edit \ncontact") : qsTr("Create \ncontact")
        CreateContactButton {
            objectName: "createContactControl"
            anchors.fill: parent
            pressAction: () => root.contact()
        }
    }
    Item {
        Layout.fillWidth: true
    }
    Control {
        label: qsTr("New \ncall")
        NewCallButton {
            objectName: "newCallControl"
            anchors.fill: parent
            pressAction: () => {
                sheets.name = "NewCallSheet";
                sheets.open({
                        "voipBloc": root.voipBloc,
                        "navigator": root.navigator
                    });
            }
        }
    }
    Item {
        Layout.fillWidth: true
    }
    Control {
        label: qsTr("Dialer call")
        DialpadButton {
            objectName: "dialpadControl"
            anchors.fill: parent
            pressAction: () => {
                sheets.name = "CallDialpadSheet";
                sheets.open({
                        "voipBloc": root.voipBloc
                    });
            }
        }
    }
    Item {
        Layout.fillWidth: true
    }

    RouteOpener {
        id: sheets
        navigator: root.navigator
        kind: RouteOpener.Sheet
    }
}
