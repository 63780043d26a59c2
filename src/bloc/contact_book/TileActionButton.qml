import QtQuick
import Telvano.Ui
import Telvano.Voip
import Telvano.ContactBook

// The end button of an employee or department row, by the picker's mode: a call transfer
// (usable while the agent's current call is in conversation), a dialogue transfer, or a call.
Item {
    id: root

    required property VoIPBloc voipBloc
    property string number
    property bool isTransferCall: false
    property bool isCloseAfterCall: false
    property bool isTransferDialog: false
    property bool isDialogTransferDisabled: false
    property bool isDisabled: false
    property string dialogId
    property string veskId
    property string name

    signal closeRequested
    signal transferDialogRequested(string name, string veskId)

    implicitWidth: 40
    implicitHeight: 40

    TileTransferButton {
        visible: root.isTransferCall
        anchors.centerIn: parent
        number: root.number
        isEnabled: !root.isDisabled && root.voipBloc.state.hasActiveCall
                   && root.voipBloc.state.activeCall.status === VoIPCall.Progress
        onTransferRequested: target => root.voipBloc.blindTransfer(target)
        onCloseRequested: root.closeRequested()
    }
    TileTransferDialogButton {
        visible: !root.isTransferCall && root.isTransferDialog
        anchors.centerIn: parent
        dialogId: root.dialogId
        veskId: root.veskId
        name: root.name
        isDisabled: root.isDialogTransferDisabled
        onTransferDialogRequested: (name, veskId) => root.transferDialogRequested(name, veskId)
    }
    TileCallButton {
        visible: !root.isTransferCall && !root.isTransferDialog
        anchors.centerIn: parent
        number: root.number
        callsCount: root.voipBloc.state.callsCount
        isDisabled: root.isDisabled
        isCloseAfterCall: root.isCloseAfterCall
        onCallRequested: (number, clientId) => root.voipBloc.callNumber(number, clientId)
        onCloseRequested: root.closeRequested()
    }
}
