import QtQuick
import QtQuick.Controls
import Telvano.Ui
import Telvano.Settings

// The capture button of one hotkey row: it shows Ctrl+Shift+ and its key; a tap starts
// listening for the last key, which the controller judges. A wrong key shakes the button and
// listening goes on; an accepted one, losing focus or a new key code ends it.
Button {
    id: root

    required property HotkeysSettingsBloc bloc
    required property int hotkeyAction
    required property string keyLabel
    required property double keyCode
    property bool listening: false

    function stopListening() {
        root.listening = false;
        root.focus = false;
    }

    implicitHeight: 44
    flat: true
    focusPolicy: Qt.ClickFocus
    font.family: Styles.openSans
    font.pixelSize: Styles.largeFontSize
    font.capitalization: Font.MixedCase
    text: root.listening ? "Ctrl+Shift+..." : "Ctrl+Shift+" + root.keyLabel
    PlainToolTip {
        shown: root.hovered && !root.listening
        delay: 500
        text: qsTr("Click to edit")
    }

    background: Rectangle {
        radius: 4
        color: root.listening ? AppColors.searchBackground : "white"
        border.width: root.listening ? 2 : 1
        border.color: root.listening ? AppColors.green : AppColors.black12
    }
    contentItem: PlainText {
        text: root.text
        font: root.font
        color: root.listening ? AppColors.green : AppColors.black85
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    transform: Translate {
        id: shift
    }

    onClicked: {
        root.listening = true;
        root.forceActiveFocus();
    }
    onActiveFocusChanged: {
        if (!root.activeFocus)
            root.listening = false;
    }
    onKeyCodeChanged: {
        if (root.listening)
            root.stopListening();
    }

    Keys.onPressed: event => {
        if (!root.listening)
            return;
        const result = root.bloc.capture(root.hotkeyAction, event.key, event.modifiers, event.nativeScanCode);
        if (result === HotkeysSettingsBloc.PassOn)
            return;
        event.accepted = true;
        if (result === HotkeysSettingsBloc.Assigned)
            root.stopListening();
        else
            shake.restart();
    }

    // 500 ms along 0, +10, -10, +10, -10, 0, the segments weighted 1, 2, 2, 2, 1.
    SequentialAnimation {
        id: shake
        NumberAnimation {
            target: shift
            property: "x"
            to: 10
            duration: 62
        }
        NumberAnimation {
            target: shift
            property: "x"
            to: -10
            duration: 125
        }
        NumberAnimation {
            target: shift
            property: "x"
            to: 10
            duration: 125
        }
        NumberAnimation {
            target: shift
            property: "x"
            to: -10
            duration: 125
        }
        NumberAnimation {
            target: shift
            property: "x"
            to: 0
            duration: 63
        }
    }
}
