import Telvano.Ui

PhoneButton {
    glyph: "\ue854" // add_ic_call
    iconSize: 24
}
