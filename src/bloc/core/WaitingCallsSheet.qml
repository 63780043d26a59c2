pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip

// The content item names its parts; it is made at once, which is what this view wants.
// qmllint disable deferred-property-id

// Every listed call, one row each. What the agent does with a row is handed to the call
// bars that opened the sheet, as the sheet's result: the sheet closes with it.
SheetSurface {
    id: root

    objectName: "waitingCallsSheet"

    required property VoIPBloc voipBloc
    readonly property voipCall active: root.voipBloc.state.activeCall

    contentItem: ColumnLayout {
        spacing: 0
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 16
            Rectangle {
                anchors.centerIn: parent
                width: 40
                height: 4
                radius: 2
                color: AppColors.black12
            }
        }
        Repeater {
            model: root.voipBloc.state.calls
            delegate: WaitingCallRow {
                id: row
                required property voipCall modelData
                Layout.fillWidth: true
                call: row.modelData
                transferEnabled: root.active.status === VoIPCall.Progress && root.voipBloc.state.callingCalls.length === 0
                onTapped: root.close({
                        "action": "tap",
                        "callId": row.call.callId
                    })
                onPickUp: root.close({
                        "action": "pickUp",
                        "callId": row.call.callId,
                        "number": row.call.number
                    })
                onHangUp: {
                    if (row.call.type === VoIPCall.Incoming)
                        root.voipBloc.decline(row.call.callId);
                    else
                        root.voipBloc.end(row.call.callId);
                }
                onTransfer: root.close({
                        "action": "transfer",
                        "callId": row.call.callId
                    })
            }
        }
    }
}
