import QtQuick
import Telvano.Ui

// Calls the row's number: a SIP name as it is, any other number cleared of its formatting.
// While five or more calls are listed it only shows "You have reached maximum active calls".
// Its tooltip appears once the button has been on screen for two seconds.
TileIconButton {
    id: root

    property string number
    property string clientId
    // How many calls the telephony state lists now.
    property int callsCount: 0
    property bool isDisabled: false
    property bool isCloseAfterCall: false
    property bool isTooltipVisible: false

    // The dialled number and the visitor id: the host sends the call request.
    signal callRequested(string number, string clientId)
    // The host page or sheet closes after the call started.
    signal closeRequested

    objectName: "tileCallButton"
    iconName: "call"
    toolTip: qsTr("Call")
    showToolTip: root.isTooltipVisible
    enabled: !root.isDisabled

    Timer {
        interval: 2000
        running: true
        onTriggered: root.isTooltipVisible = true
    }

    onClicked: {
        if (!TileActions.mayCall(root, root.callsCount))
            return;
        root.callRequested(TileActions.dialledNumber(root.number), root.clientId);
        if (root.isCloseAfterCall)
            root.closeRequested();
    }
}
