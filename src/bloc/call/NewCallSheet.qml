import QtQuick
import Telvano.Ui

// Places one more call while the agent is on the call page.
CallNumberSheet {
    id: root

    objectName: "newCallSheet"

    title: qsTr("New call")
    actionText: qsTr("Call")
    onSubmitted: number => {
        root.voipBloc.callNumber(number, "");
        root.close(number);
    }
}
