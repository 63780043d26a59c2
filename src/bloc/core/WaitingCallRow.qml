import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip

// One call in the list of waiting calls: yellow on hold, blue ringing in, green otherwise;
// its name, what it is doing, "Transfer" for a held call, pick-up for a call ringing in and
// hang-up. The owner acts on the signals.
Rectangle {
    id: root

    required property voipCall call
    // A held call may be joined with the call in conversation only while nothing is set up.
    property bool transferEnabled: false

    readonly property bool settingUp: root.call.status === VoIPCall.Init || root.call.status === VoIPCall.Connecting
    readonly property bool ringingIn: root.settingUp && root.call.type === VoIPCall.Incoming
    readonly property bool dialling: root.settingUp && root.call.type === VoIPCall.Outgoing
    readonly property string statusLabel: root.ringingIn ? qsTr("Incoming call") : root.dialling ? qsTr("Calling") : qsTr("On hold")

    signal tapped
    signal pickUp
    signal hangUp
    signal transfer

    implicitHeight: 60
    color: root.call.onHold ? "#F7DC88" : root.call.type === VoIPCall.Incoming ? "#2F80ED" : "#59B75C"

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        spacing: 10
        ColumnLayout {
            Layout.preferredWidth: Styles.displayWidth * 0.3
            Layout.maximumWidth: Styles.displayWidth * 0.3
            spacing: 0
            PlainText {
                objectName: "waitingCallName"
                Layout.fillWidth: true
                text: root.call.name
                textFormat: Text.PlainText
                color: "#1D221D"
                font.pixelSize: Styles.largeFontSize
                elide: Text.ElideRight
            }
            PlainText {
                visible: root.call.onHold
                Layout.fillWidth: true
                text: root.ringingIn || root.dialling ? StrHelper.ellipsis(Styles.ellipsisCallStatusLength, root.statusLabel + " ...") : root.call.timerText
                color: "#1D221D"
                font.pixelSize: Styles.mediumFontSize
                elide: Text.ElideRight
            }
        }
        Item {
            Layout.fillWidth: true
        }
        PlainText {
            objectName: "waitingCallStatus"
            text: StrHelper.ellipsis(Styles.ellipsisCallStatusLength, root.statusLabel + (root.ringingIn || root.dialling ? " " : ""))
            color: "#1D221D"
            font.pixelSize: Styles.smallFontSize
        }
        AbstractButtonColumn {
            objectName: "waitingCallTransfer"
            visible: root.call.onHold
            enabled: root.transferEnabled
            onClicked: root.transfer()
        }
        PickUpPhone {
            objectName: "waitingCallPickUp"
            visible: root.ringingIn
            toolTip: qsTr("Pick up call")
            pressAction: () => root.pickUp()
        }
        PutDownPhone {
            objectName: "waitingCallHangUp"
            toolTip: qsTr("Hangup call")
            pressAction: () => root.hangUp()
        }
    }

    component AbstractButtonColumn: MouseArea {
        id: transferButton
        implicitWidth: transferColumn.implicitWidth
        implicitHeight: transferColumn.implicitHeight
        cursorShape: transferButton.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        ColumnLayout {
            id: transferColumn
            spacing: 0
            MaterialIcon {
                Layout.alignment: Qt.AlignHCenter
                text: "\uf184" // alt_route
                size: 22
                color: transferButton.enabled ? "#1D221D" : "#979797"
            }
            PlainText {
                text: qsTr("Transfer")
                font.pixelSize: Styles.smallFontSize
                color: transferButton.enabled ? "#1D221D" : "#979797"
            }
        }
    }
}
