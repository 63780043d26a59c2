import QtQuick
import Telvano.Ui

// The "Transfer dialog" sheet route: the contact book, in its dialogue-transfer mode, filling
// a white box below the title. The contact book closes the sheet with the chosen transfer
// (close(value)); closed any other way the sheet gives none. The opener passes the number,
// the dialogue and, until the contact book is a view of its own, the component that shows
// it (`contactBook`).
BottomSheet {
    id: root

    property string phone
    property string dialogId
    property QtObject bloc: null
    property Component contactBook: null

    objectName: "transferDialogSheet"
    title: qsTr("Transfer dialog")
    titleVerticalPadding: 10

    Rectangle {
        objectName: "contactBookBox"
        anchors.fill: parent
        radius: 10
        color: "white"
        Loader {
            anchors.fill: parent
            sourceComponent: root.contactBook
        }
    }
}
