import Telvano.Ui

PhoneButton {
    glyph: "\ue0e8" // add_call
    iconSize: 24
}
