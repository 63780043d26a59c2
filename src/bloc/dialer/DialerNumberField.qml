import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Telvano.Ui
import Telvano.Dialer

// The dial pad's number field: one centred line, filtered as it is typed or pasted; Enter
// calls. Follows the controller's number, so the pad's keys show here at once.
TextField {
    id: root

    required property DialerBloc dialerBloc

    objectName: "dialerNumberField"
    Material.accent: AppColors.green
    horizontalAlignment: TextInput.AlignHCenter
    maximumLength: 120
    focus: true
    font.pixelSize: Math.max(20, Styles.displayWidth * 0.05)
    placeholderText: qsTr("Type phone number")
    rightPadding: clearButton.width + 8
    leftPadding: clearButton.width + 8
    selectByMouse: true
    Component.onCompleted: {
        root.text = root.dialerBloc.state.phoneNumber;
        root.forceActiveFocus();
    }
    // Shown again (a page switch, the sheet reopened): typing goes to the field at once.
    onVisibleChanged: {
        if (root.visible)
            root.forceActiveFocus();
    }

    onTextEdited: {
        const shown = root.dialerBloc.typed(root.text, root.text.length - root.cursorPosition);
        if (shown.text !== root.text) {
            root.text = shown.text;
            root.cursorPosition = shown.text.length - shown.caretFromEnd;
        }
    }
    onAccepted: root.dialerBloc.call()

    // The pad's keys, the clear button and a placed call change the number from outside.
    readonly property string blocNumber: root.dialerBloc.state.phoneNumber
    onBlocNumberChanged: {
        if (root.text !== root.blocNumber)
            root.text = root.blocNumber;
    }

    Keys.onPressed: event => {
        // The pad's keys read by a desk phone: Enter on the keypad calls as well.
        if (event.key === Qt.Key_Enter) {
            root.dialerBloc.call();
            event.accepted = true;
        }
    }

    PhoneButton {
        id: clearButton

        objectName: "dialerClearButton"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 36
        implicitHeight: 36
        visible: root.text.length > 0
        glyph: "\ue5cd" // close
        iconSize: 20
        iconColor: AppColors.grey
        backgroundColor: "transparent"
        pressAction: function () {
            root.dialerBloc.clear();
        }
    }
}
