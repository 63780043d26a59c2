import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.Core

// The call bars under an app bar: the call in conversation, the call being set up, the
// count of waiting calls (a tap lists them all in a sheet) and the one held call. (The call
// page opens by itself when a call starts: the main page's controller asks the navigator.)
ColumnLayout {
    id: root

    objectName: "callBars"

    required property VoIPBloc voipBloc
    required property CoreBloc coreBloc
    required property AppNavigator navigator
    // Whether the green bar of the call in conversation may show.
    property bool showActiveCallBar: false

    readonly property callBarsLayout bars: CoreViewRules.callBars(root.voipBloc.state, root.showActiveCallBar)
    readonly property bool onCallPage: root.coreBloc.state.currentPageName === RouteNames.call
    readonly property voipCall heldCall: root.voipBloc.state.waitingCallsWithoutActive.length > 0 ? root.voipBloc.state.waitingCallsWithoutActive[0] : root.voipBloc.state.activeCall
    readonly property bool transferEnabled: root.voipBloc.state.activeCall.status === VoIPCall.Progress && root.voipBloc.state.callingCalls.length === 0
    // A call row tapped last: made the active call once the taps stop for 750 ms.
    property string tappedCallId: ""

    function tapRow(callId: string) {
        root.tappedCallId = callId;
        debounce.restart();
        if (!root.onCallPage)
            root.navigator.push(RouteNames.call);
    }

    function pickUpRow(callId: string, number: string) {
        root.voipBloc.accept(callId);
        root.voipBloc.changeActive(callId, true);
        if (!root.onCallPage)
            root.navigator.push(RouteNames.call, {
                "number": number
            });
    }

    function transferRow(callId: string) {
        const number = root.voipBloc.state.activeCall.number;
        SnackBars.info(root, "Transfer to " + (number.length > 0 ? CoreViewRules.prettyNumber(number) : "unknown user"));
        root.voipBloc.attendedTransfer(callId);
    }

    spacing: 0

    Connections {
        target: root.voipBloc
        function onStateChanged() {
            if (root.voipBloc.state.callsCount === 0 && sheet.isOpen)
                sheet.close();
        }
    }
    Timer {
        id: debounce
        interval: 750
        onTriggered: root.voipBloc.changeActive(root.tappedCallId, true)
    }
    RouteOpener {
        id: sheet
        navigator: root.navigator
        name: RouteNames.waitingCallsSheet
        kind: RouteOpener.Sheet
        onClosed: result => {
            if (!result)
                return;
            if (result.action === "tap")
                root.tapRow(result.callId);
            else if (result.action === "pickUp")
                root.pickUpRow(result.callId, result.number);
            else if (result.action === "transfer")
                root.transferRow(result.callId);
        }
    }

    // Each bar is made when it first shows (most of the time there is no call), then kept.
    // Not bound components: the parts load the bars, and Qt 6.4's Loader makes no bound component;
    // the linter then does not follow this file's id into them.
    // qmllint disable unqualified
    CoreLazyPart {
        Layout.fillWidth: true
        shown: root.bars.activeBar
        content: CoreCallBarView {
            voipBloc: root.voipBloc
            navigator: root.navigator
        }
    }
    CoreLazyPart {
        Layout.fillWidth: true
        shown: root.bars.callingBar
        content: CoreCallingCallBarView {
            voipBloc: root.voipBloc
            navigator: root.navigator
        }
    }
    CoreLazyPart {
        Layout.fillWidth: true
        shown: root.bars.waitingCountBar
        content: waitingCountStrip
    }
    CoreLazyPart {
        Layout.fillWidth: true
        shown: root.bars.heldRow
        content: heldCallRow
    }
    Component {
        id: waitingCountStrip
        Rectangle {
            objectName: "waitingCountBar"
            implicitHeight: 60
            color: "#F7DC88"
            PlainText {
                objectName: "waitingCountText"
                anchors.centerIn: parent
                text: root.bars.waitingCount + " " + qsTr("calls waiting")
                color: "#1D221D"
                font.pixelSize: Styles.mediumFontSize
                font.weight: Font.Medium
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: sheet.open({
                        "voipBloc": root.voipBloc
                    })
            }
        }
    }
    Component {
        id: heldCallRow
        WaitingCallRow {
            objectName: "heldCallRow"
            call: root.heldCall
            transferEnabled: root.transferEnabled
            onTapped: root.tapRow(root.heldCall.callId)
            onPickUp: root.pickUpRow(root.heldCall.callId, root.heldCall.number)
            onHangUp: {
                if (root.heldCall.type === VoIPCall.Incoming)
                    root.voipBloc.decline(root.heldCall.callId);
                else
                    root.voipBloc.end(root.heldCall.callId);
            }
            onTransfer: root.transferRow(root.heldCall.callId)
        }
    }
    // qmllint enable unqualified
}
