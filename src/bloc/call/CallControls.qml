import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Call
import Telvano.Voip
import Telvano.Core

// The three round controls under the caller card: create or edit the caller's contact,
// place a new call, and the dial pad (its keys and typed digits go into the call as tones).
RowLayout {
    id: root

    required property voipCall call
    required property VoIPBloc voipBloc
    required property AppNavigator navigator
    required property CallPageActions callPageActions
    // A sheet or page stands over the call page: no tooltip.
    property bool covered: false

    readonly property double contactId: CoreViewRules.contactId(root.call)

    spacing: 0

    // Equal columns with the buttons on one line whatever their labels' line counts ("Dialer
    // call" has one line, the others two).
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
        PlainText {
            Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
            horizontalAlignment: Text.AlignHCenter
            text: control.label
            color: "white"
            font.pixelSize: Styles.smallFontSize
            lineHeight: 1.1
        }
    }

    Connections {
        target: root.callPageActions
        function onAlert(text: string) {
            SnackBars.alert(root, text, {});
        }
        function onChooseContactAction(number: string, clientId: string) {
            sheets.name = RouteNames.createContactSheet;
            sheets.open({
                    "callPageActions": root.callPageActions,
                    "number": number,
                    "clientId": clientId
                });
        }
    }

    Control {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        // A layout's own maximum is its content's width: without this the columns never grow.
        Layout.maximumWidth: Infinity
        Layout.alignment: Qt.AlignTop
        label: root.contactId > 0 ? qsTr("Edit \ncontact") : qsTr("Create \ncontact")
        CreateContactButton {
            objectName: "createContactControl"
            anchors.fill: parent
            pressAction: () => root.callPageActions.contact(root.call)
        }
    }
    Control {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        // A layout's own maximum is its content's width: without this the columns never grow.
        Layout.maximumWidth: Infinity
        Layout.alignment: Qt.AlignTop
        label: qsTr("New \ncall")
        NewCallButton {
            objectName: "newCallControl"
            anchors.fill: parent
            pressAction: () => {
                sheets.name = RouteNames.newCallSheet;
                sheets.open({
                        "voipBloc": root.voipBloc,
                        "navigator": root.navigator
                    });
            }
        }
    }
    Control {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        // A layout's own maximum is its content's width: without this the columns never grow.
        Layout.maximumWidth: Infinity
        Layout.alignment: Qt.AlignTop
        label: qsTr("Dialer call")
        DialpadButton {
            id: dialpad
            objectName: "dialpadControl"
            anchors.fill: parent
            showToolTip: !root.covered
            // The main page's dial pad in its sheet form: its number and its keys' tones.
            pressAction: () => {
                sheets.name = RouteNames.dialerSheet;
                sheets.open({});
            }
        }
    }

    RouteOpener {
        id: sheets
        navigator: root.navigator
        kind: RouteOpener.Sheet
    }
}
