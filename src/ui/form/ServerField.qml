import QtQuick
import Telvano.Ui

// The theme's underlined field for a server address: at most 253 characters.
FormField {
    id: root

    property string initialValue

    maximumLength: 253
    input.font.pixelSize: Styles.fontSizeMedium
    input.placeholderText: root.label.length > 0 ? root.label : root.hint
    Component.onCompleted: root.input.text = root.initialValue
}
