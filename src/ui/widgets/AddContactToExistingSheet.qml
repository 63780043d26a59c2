import QtQuick
import Telvano.Ui

// The "Select contact" sheet route: the contact book, in its client-picking mode, in a white
// box of `modalHeight` below the title. The sheet owns the search text of its contact book.
// The opener passes the number to add, the controller that asked and, until the contact book
// is a view of its own, the component that shows it (`contactBook`).
BottomSheet {
    id: root

    property string phone
    property QtObject bloc: null
    property Component contactBook: null
    property string searchText

    objectName: "addContactToExistingSheet"
    title: qsTr("Select contact")
    titleVerticalPadding: 6

    Rectangle {
        objectName: "contactBookBox"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: Styles.modalHeight
        radius: 10
        color: "white"
        Loader {
            anchors.fill: parent
            sourceComponent: root.contactBook
        }
    }
}
