import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip

// The green bar of the call in conversation: who, for how long (or "Calling..." while it is
// set up), "Spy call" for a listen-in, and the hang-up button. On the main page a tap opens
// the call page.
Rectangle {
    id: root

    objectName: "activeCallBar"

    required property VoIPBloc voipBloc
    required property AppNavigator navigator
    readonly property voipCall call: root.voipBloc.state.activeCall

    implicitHeight: 60
    color: "#59B75C"

    MouseArea {
        anchors.fill: parent
        cursorShape: root.navigator.canPop ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: {
            if (!root.navigator.canPop)
                root.navigator.push(RouteNames.call);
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
                objectName: "activeCallName"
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
                objectName: "activeCallTime"
                text: root.call.status === VoIPCall.Progress ? root.call.timerText : qsTr("Calling") + "..."
                color: "white"
                font.pixelSize: Styles.mediumFontSize
            }
            PlainText {
                visible: root.call.isSpy
                text: "Spy call"
                color: "white"
                font.pixelSize: Styles.mediumFontSize
            }
        }
        Item {
            Layout.fillWidth: true
        }
        PutDownPhone {
            objectName: "activeCallHangUp"
            pressAction: () => root.voipBloc.end(root.call.callId)
        }
    }
}
