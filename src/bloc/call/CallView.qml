import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Call
import Telvano.Voip
import Telvano.Core
import Telvano.InsideInfoCrm
import Telvano.InsideInfoQev
import Telvano.PowerDialer

// The page of the call in focus (the telephony controller's active call), in the call's
// colour: blue while it rings or is dialled, green in conversation, darker green once it has
// ended. For an agent of a power-dialer campaign the app bar holds the dialer's strip beside
// the back arrow. The call bars sit under the app bar; the caller's cards, the three round controls
// and the visitor panel scroll; the action bar is pinned to the bottom. Its close when the
// telephony controller asks for it is the main page's controller's request to the navigator.
Page {
    id: root

    objectName: "callView"

    required property VoIPBloc voipBloc
    required property CoreBloc coreBloc
    required property PowerDialerBloc powerDialerBloc
    required property AppNavigator navigator
    required property CallPageActions callPageActions
    required property InsideInfoCRMBloc insideInfoCRMBloc
    required property InsideInfoQEVBloc insideInfoQEVBloc
    // The number whose panels show first (the number that was dialled or answered).
    property string number
    property string initialNumber: root.number
    property bool showActiveCallBar: false

    readonly property voipCall call: root.voipBloc.state.activeCall
    readonly property bool hasCall: root.call.valid
    readonly property bool live: root.hasCall && (root.call.status === VoIPCall.Progress || root.call.status === VoIPCall.Connecting || root.call.status === VoIPCall.Init)
    readonly property color screenColor: !root.hasCall ? "white" : root.call.status === VoIPCall.Progress ? "#59B75C" : root.call.status === VoIPCall.Connecting || root.call.status === VoIPCall.Init ? "#2F80ED" : "#4FA352"
    readonly property coreAgentCard agent: CoreViewRules.agentCard(root.coreBloc.state)
    // A sheet or page stands over this one: the pointer resting on a control under it shows no
    // tooltip over the sheet.
    readonly property bool covered: root.navigator.currentName !== RouteNames.call
    // The power dialer's strip: the agent takes part in a campaign that has numbers left (the
    // dialer's panel shows), and the call in focus is not a listen-in call.
    readonly property bool powerDialerStrip: root.powerDialerBloc.state.visible && root.hasCall && !root.call.isSpy

    function leave() {
        root.voipBloc.closeCallView(false);
        root.navigator.popToFirst();
    }

    // The back arrow's way (the window's Escape, Alt+Left and mouse back button take it too).
    function goBack() {
        // Beside the power dialer's strip the arrow closes this page only; alone it returns to
        // the main page.
        if (root.powerDialerStrip) {
            root.voipBloc.closeCallView(false);
            root.navigator.pop();
        } else {
            root.leave();
        }
    }

    background: Rectangle {
        objectName: "callViewBackground"
        color: root.screenColor
    }

    header: ColumnLayout {
        spacing: 0
        Rectangle {
            objectName: "callViewAppBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 60
            // The strip's band is darker than the call's colour, which shows through it.
            color: root.powerDialerStrip ? Qt.rgba(0, 0, 0, 0.22) : "transparent"
            RowLayout {
                anchors.fill: parent
                spacing: 0
                ToolButton {
                    objectName: "callViewBack"
                    Layout.preferredWidth: root.powerDialerStrip ? 48 : 40
                    Layout.fillHeight: true
                    Layout.leftMargin: root.powerDialerStrip ? 0 : 4
                    Accessible.name: qsTr("Back")
                    contentItem: MaterialIcon {
                        text: "\ue5c4" // arrow_back
                        size: 24
                        color: root.hasCall ? "white" : AppColors.black75
                    }
                    onClicked: root.goBack()
                }
                Rectangle {
                    objectName: "callViewStripDivider"
                    visible: root.powerDialerStrip
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 32
                    Layout.alignment: Qt.AlignVCenter
                    color: Qt.rgba(1, 1, 1, 0.7)
                }
                PowerDialerView {
                    id: dialerStrip

                    objectName: "callViewPowerDialer"
                    visible: root.powerDialerStrip
                    Layout.fillWidth: true
                    Layout.preferredHeight: 60
                    powerDialerBloc: root.powerDialerBloc
                    voipBloc: root.voipBloc
                }
                // The strip in white on the dark band. (Set through a binding: written as
                // "onDark: true" the property reads like a signal handler.)
                Binding {
                    target: dialerStrip
                    property: "onDark"
                    value: true
                }
                Item {
                    visible: !root.powerDialerStrip
                    Layout.fillWidth: true
                }
            }
        }
        Item {
            objectName: "callViewBarsArea"
            Layout.fillWidth: true
            Layout.preferredHeight: CoreViewRules.callBars(root.voipBloc.state, root.showActiveCallBar).callPageHeight
            clip: true
            CoreWaitingCallListCallBarView {
                width: parent.width
                voipBloc: root.voipBloc
                coreBloc: root.coreBloc
                navigator: root.navigator
                showActiveCallBar: root.showActiveCallBar
            }
        }
    }

    // The body ends where the action bar starts: nothing the agent may tap (the CRM card's
    // "Contact" while a call rings in) ever lies under the bar. The insight sheet still runs
    // on to the bottom edge, its white carried on under the bar by the backdrop below.
    Flickable {
        id: body
        objectName: "callViewBody"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: actions.visible ? actions.top : parent.bottom
        contentHeight: Math.max(content.implicitHeight, body.height)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}
        onContentYChanged: {
            if (!root.hasCall)
                return;
            if (body.contentY > 50 && root.call.status !== VoIPCall.Ended)
                root.showActiveCallBar = true;
            else if (body.contentY < 30)
                root.showActiveCallBar = false;
        }

        ColumnLayout {
            id: content
            width: body.width
            height: body.contentHeight
            spacing: 0
            // The cards stay centred in the room the sheet leaves them.
            Item {
                Layout.fillHeight: true
                Layout.minimumHeight: 12
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Styles.dialerWidth
                Layout.maximumWidth: Styles.dialerWidth
                spacing: 20
                CallClientInfoView {
                    Layout.fillWidth: true
                    call: root.call
                }
                CallCallerView {
                    Layout.fillWidth: true
                    call: root.call
                    host: root.agent.host
                }
                CallControls {
                    visible: root.hasCall && !root.call.isSpy
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    call: root.call
                    voipBloc: root.voipBloc
                    navigator: root.navigator
                    callPageActions: root.callPageActions
                    covered: root.covered
                }
            }
            Item {
                Layout.fillHeight: true
                Layout.minimumHeight: 24
            }
            CallOstrelInfo {
                visible: root.hasCall
                Layout.fillWidth: true
                call: root.call
                shownNumber: root.initialNumber.length > 0 ? root.initialNumber : CoreViewRules.clearedNumber(root.call.number)
                insideInfoCRMBloc: root.insideInfoCRMBloc
                insideInfoQEVBloc: root.insideInfoQEVBloc
            }
        }
    }

    Rectangle {
        objectName: "callActionsBackdrop"
        anchors.fill: actions
        visible: actions.visible && root.hasCall
        color: "white"
    }

    // No snack bar covers the live call's action bar, hang-up included: the window keeps the
    // bar clear while it shows (its snack bars, and those of any controller, stand above it).
    Binding {
        target: root.Window.window as ThemedWindow
        property: "snackBarKeepClear"
        value: actions
        when: actions.visible
        restoreMode: Binding.RestoreValue
    }

    CallActionsMenu {
        id: actions
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: implicitHeight
        visible: root.live
        call: root.call
        voipBloc: root.voipBloc
        navigator: root.navigator
        callPageActions: root.callPageActions
        covered: root.covered
    }

    // The panels show the number the page was opened with for its first frame only.
    Timer {
        interval: 0
        running: true
        onTriggered: root.initialNumber = ""
    }
}
