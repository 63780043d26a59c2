import QtQuick
import QtQuick.Layouts
import Telvano.Ui

// The mascot, the fixed sentence (the given message is not shown) and "Reload".
MascotView {
    id: root

    property string message
    property var reloadAction: null

    picture: "assets/images/zarov/zarov_qa.svg"
    text: qsTr("An error occurred while retrieving data. Please reload your data using the button below.")

    PrimaryButton {
        objectName: "reloadButton"
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Reload")
        fontSize: 18
        pressAction: root.reloadAction
    }
}
