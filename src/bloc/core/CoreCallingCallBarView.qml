import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip

// The bar of the call being set up: blue for a call ringing in (with the pick-up button),
// green for one being dialled; the hang-up button declines either. A tap makes it the
// active call and, on the main page, opens the call page.
Rectangle {
    id: root

    objectName: "callingCallBar"

    required property VoIPBloc voipBloc
    required property AppNavigator navigator
    readonly property voipCall call: root.voipBloc.state.callingCalls.length > 0 ? root.voipBloc.state.callingCalls[0] : root.voipBloc.state.activeCall
    readonly property bool incoming: root.call.type === VoIPCall.Incoming

    function openCallPage() {
        if (!root.navigator.canPop)
            root.navigator.push(RouteNames.call, {
                "number": root.call.number
            });
    }

    implicitHeight: 60
    color: root.incoming ? "#2F80ED" : "#59B75C"

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            root.voipBloc.changeActive(root.call.callId, true);
            root.openCallPage();
        }
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        spacing: 12
        ColumnLayout {
            Layout.alignment: Qt.AlignVCenter
            Layout.maximumWidth: root.width * 0.6
            spacing: 0
            PlainText {
                objectName: "callingCallName"
                Layout.fillWidth: true
                text: root.call.name
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: Styles.largeFontSize
                font.weight: Font.Medium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            PlainText {
                objectName: "callingCallStatus"
                text: (root.incoming ? StrHelper.ellipsis(Styles.ellipsisCallStatusLength, qsTr("Incoming call")) : qsTr("Calling")) + " " + root.call.timerText
                color: "white"
                font.pixelSize: Styles.mediumFontSize
            }
        }
        Item {
            Layout.fillWidth: true
        }
        PickUpPhone {
            objectName: "callingCallPickUp"
            visible: root.incoming
            toolTip: qsTr("Pick up call")
            pressAction: () => {
                root.voipBloc.changeActive(root.call.callId, true);
                root.voipBloc.accept(root.call.callId);
                root.openCallPage();
            }
        }
        PutDownPhone {
            objectName: "callingCallHangUp"
            toolTip: qsTr("Hangup call")
            pressAction: () => root.voipBloc.decline(root.call.callId)
        }
    }
}
