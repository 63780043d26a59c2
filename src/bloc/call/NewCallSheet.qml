import QtQuick
import Telvano.Ui
import Telvano.ContactBook

// Places one more call while the agent is on the call page: a colleague or department of the
// contact book, or a number typed by hand. Refused while five calls are listed.
ContactBookCallSheet {
    id: root

    objectName: "newCallSheet"

    isNewCall: true
    title: qsTr("New call")
    actionText: qsTr("Call")
    onSubmitted: number => {
        if (!TileActions.mayCall(root, root.voipBloc.state.callsCount))
            return;
        root.voipBloc.callNumber(TileActions.dialledNumber(number), "");
        root.close(number);
    }
}
