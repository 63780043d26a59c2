import Telvano.Ui

PhoneButton {
    glyph: "\ue7fe" // person_add
    iconSize: 24
}
