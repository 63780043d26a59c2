import QtQuick
import Telvano.Ui

// Transfers the call in conversation to a number (a blind transfer).
CallNumberSheet {
    id: root

    objectName: "transferCallSheet"

    title: qsTr("Transfer call")
    actionText: qsTr("Transfer")
    onSubmitted: number => {
        root.voipBloc.blindTransfer(number);
        SnackBars.info(root, "Transfer to " + number);
        root.close(number);
    }
}
