import QtQuick
import Telvano.Ui

// The mark of the keyboard's focus: a green ring around the control that Tab (or Shift+Tab)
// moved the focus to, above everything in the window or in the popup the control is in. The
// mouse hides it until the next Tab. The window shows one (ThemedWindow).
Item {
    id: root

    required property Window window

    KeyboardFocus {
        id: focus
        window: root.window
    }

    Rectangle {
        objectName: "keyboardFocusMark"
        parent: focus.host ? focus.host : root
        visible: focus.shown
        z: 1000001
        // On whole pixels: a ring at half pixels is drawn pale.
        x: Math.round(focus.rect.x) - 3
        y: Math.round(focus.rect.y) - 3
        width: Math.round(focus.rect.width) + 6
        height: Math.round(focus.rect.height) + 6
        radius: Math.min(6, height / 2)
        color: "transparent"
        border.width: 2
        border.color: AppColors.green
    }
}
