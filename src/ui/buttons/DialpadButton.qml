import Telvano.Ui

PhoneButton {
    glyph: "\ue0bc" // dialpad
    iconSize: 24
    toolTip: qsTr("Dialer call")
}
