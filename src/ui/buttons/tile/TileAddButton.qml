import QtQuick
import Telvano.Ui

// Adds the number to the row's client: the host opens the client form for that client with
// the number as a new phone.
TileIconButton {
    id: root

    property string number
    // The client's mini-CRM id.
    property double clientId: 0

    signal addRequested(double clientId, string number)

    objectName: "tileAddButton"
    iconName: "add_to_contact"
    toolTip: qsTr("Add to existing")

    onClicked: root.addRequested(root.clientId, root.number)
}
