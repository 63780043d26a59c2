import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Telvano.Ui

// The application window in the look of the kit: Material 2 light with the green primary
// swatch, "Roboto" as the default font, the sizes following this window, and the
// window-level snack-bar host.
ApplicationWindow {
    id: root

    readonly property alias snackBarHost: windowSnackBarHost
    // A band at the bottom that no snack bar may cover while it shows (a live call's action
    // bar, hang-up included): every host of this window stands above it.
    property Item snackBarKeepClear: null

    width: 400
    height: 710
    color: "white"
    font.family: Styles.roboto
    Material.theme: Material.Light
    Material.primary: Material.Green
    Material.accent: Material.Green

    Component.onCompleted: Styles.window = root

    SnackBarHost {
        id: windowSnackBarHost
        parent: root.contentItem
    }

    // Where Tab moved the focus, marked: without it a keyboard user cannot tell.
    FocusMark {
        window: root
    }
}
