import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Call
import Telvano.Voip
import Telvano.Core

// The action bar of the call page: for a call in conversation SMS, transfer, hang-up, mute
// and hold (a listen-in only hang-up and mute); for a call ringing in pick-up and hang-up;
// for a call being dialled hang-up. Mute and hold exclude each other.
Rectangle {
    id: root

    objectName: "callActionsMenu"

    required property voipCall call
    required property VoIPBloc voipBloc
    required property AppNavigator navigator
    required property CallPageActions callPageActions
    // A sheet or page stands over the call page: no tooltip.
    property bool covered: false

    readonly property bool talking: root.call.status === VoIPCall.Progress
    readonly property bool ringingIn: !root.talking && root.call.type === VoIPCall.Incoming

    implicitHeight: Styles.buttonSizeDialPad + 32
    gradient: Gradient {
        GradientStop {
            position: 0
            color: "#00FFFFFF"
        }
        GradientStop {
            position: 0.35
            color: "white"
        }
    }

    component ActionButton: RoundButton {
        id: action
        property string glyph
        property color glyphColor: AppColors.black75
        property string tip
        // A sheet or page stands over the bar: no tooltip.
        property bool covered: false
        objectName: "action_" + action.tip
        flat: true
        implicitWidth: 52
        implicitHeight: 52
        Accessible.name: action.tip
        PlainToolTip {
            shown: action.hovered && !action.covered
            text: action.tip
        }
        contentItem: MaterialIcon {
            text: action.glyph
            size: 28
            color: action.glyphColor
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.topMargin: 16
        anchors.bottomMargin: 16
        spacing: 0

        Item {
            Layout.fillWidth: true
        }
        SmsNumber {
            objectName: "action_Send SMS"
            visible: root.talking && !root.call.isSpy
            pressAction: () => root.callPageActions.sendSms(root.call)
            showToolTip: !root.covered
        }
        Item {
            visible: root.talking && !root.call.isSpy
            Layout.fillWidth: true
        }
        ActionButton {
            covered: root.covered
            visible: root.talking && !root.call.isSpy
            glyph: "\ue61c" // phone_forwarded
            tip: qsTr("Transfer call")
            onClicked: transferSheet.open({
                    "voipBloc": root.voipBloc,
                    "navigator": root.navigator
                })
        }
        Item {
            visible: root.talking && !root.call.isSpy
            Layout.fillWidth: true
        }
        PickUpPhoneBig {
            objectName: "action_Pick up call"
            visible: root.ringingIn
            pressAction: () => root.voipBloc.accept(root.call.callId)
        }
        Item {
            visible: root.ringingIn
            Layout.fillWidth: true
        }
        PutDownPhoneBig {
            objectName: "action_Hangup call"
            pressAction: () => {
                if (CoreViewRules.hangUpDeclines(root.call))
                    root.voipBloc.decline(root.call.callId);
                else
                    root.voipBloc.end(root.call.callId);
            }
        }
        Item {
            visible: root.talking
            Layout.fillWidth: true
        }
        ActionButton {
            covered: root.covered
            visible: root.talking
            glyph: root.call.muted ? "\ue029" : "\ue02b" // mic, mic_off
            glyphColor: root.call.muted ? AppColors.darkRed : AppColors.black75
            tip: root.call.muted ? qsTr("Unmute") : qsTr("Mute")
            onClicked: {
                if (root.call.muted) {
                    root.voipBloc.unmute(root.call.callId);
                } else {
                    root.voipBloc.unhold(root.call.callId);
                    root.voipBloc.mute(root.call.callId);
                }
            }
        }
        Item {
            visible: root.talking && !root.call.isSpy
            Layout.fillWidth: true
        }
        ActionButton {
            covered: root.covered
            visible: root.talking && !root.call.isSpy
            glyph: root.call.onHold ? "\ue038" : "\ue1c4" // play_circle_outline, pause_circle_outline
            glyphColor: root.call.onHold ? AppColors.darkRed : AppColors.black75
            tip: root.call.onHold ? qsTr("Play") : qsTr("Pause")
            onClicked: {
                if (root.call.onHold) {
                    root.voipBloc.unhold(root.call.callId);
                } else {
                    root.voipBloc.unmute(root.call.callId);
                    root.voipBloc.hold(root.call.callId);
                }
            }
        }
        Item {
            Layout.fillWidth: true
        }
    }

    RouteOpener {
        id: transferSheet
        navigator: root.navigator
        name: RouteNames.transferCallSheet
        kind: RouteOpener.Sheet
    }
}
