import QtQuick
import Telvano.Ui

// One glyph of the Material icon font, by its code point ("\ue0b0").
PlainText {
    property real size: 24

    font.family: Styles.materialIcons
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
