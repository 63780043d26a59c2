import QtQuick
import Telvano.Ui

// Transfers the current call to the row's number (blind transfer), usable only while the
// agent's current call is in conversation; the host closes after it.
TileIconButton {
    id: root

    property string number
    property bool isEnabled: false

    signal transferRequested(string number)
    signal closeRequested

    objectName: "tileTransferButton"
    iconName: "transfer_call"
    toolTip: qsTr("Transfer call")
    enabled: root.isEnabled

    onClicked: {
        SnackBars.info(root, qsTr("Transfer to ") + root.number);
        root.transferRequested(root.number);
        root.closeRequested();
    }
}
