import QtQuick
import QtQuick.Controls

// A control's label in the style's font and colour, its text shown as it stands (see
// PlainText): markup in it is neither styled nor followed.
Label {
    textFormat: Text.PlainText
}
