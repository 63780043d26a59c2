import QtQuick
import Telvano.Ui

// The button of the settings pages: a capsule with the label; without an action it is shown
// disabled and does nothing.
CapsuleButton {
    id: root

    property var buttonAction: null

    pressAction: root.buttonAction
}
