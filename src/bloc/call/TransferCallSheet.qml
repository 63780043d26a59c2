import QtQuick
import Telvano.Ui
import Telvano.ContactBook

// Transfers the call in conversation (a blind transfer) to a colleague or department of the
// contact book, or to a number typed by hand. The colleagues' presence is asked for afresh
// when the sheet opens: a transfer goes to whoever is free now.
ContactBookCallSheet {
    id: root

    objectName: "transferCallSheet"

    isTransferCall: true
    title: qsTr("Transfer call")
    actionText: qsTr("Transfer")
    Component.onCompleted: root.contactBookBloc.refreshEmployees()
    onSubmitted: number => {
        root.voipBloc.blindTransfer(number);
        SnackBars.info(root, qsTr("Transfer to ") + number);
        root.close(number);
    }
}
