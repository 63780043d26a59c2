import QtQuick
import Telvano.Ui

// Hands the open messenger dialogue to the row's colleague: usable when the row is not
// disabled and both the dialogue and the colleague's messenger id are known.
TileIconButton {
    id: root

    property string dialogId
    property string veskId
    property string name
    property bool isDisabled: false

    signal transferDialogRequested(string name, string veskId)

    objectName: "tileTransferDialogButton"
    iconName: "transfer_dialog"
    toolTip: qsTr("Transfer dialog")
    enabled: !root.isDisabled && root.dialogId.length > 0 && root.veskId.length > 0

    onClicked: root.transferDialogRequested(root.name, root.veskId)
}
