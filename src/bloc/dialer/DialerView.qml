pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.Dialer

// The dial pad: the number field and the grid of keys. Shown as the main page's dial-pad
// page, and (isSheet) in the call page's sheet with a header and a close button.
Item {
    id: root

    required property DialerBloc dialerBloc
    required property VoIPBloc voipBloc
    property bool isSheet: false

    signal closeRequested

    implicitWidth: Styles.dialerWidth
    implicitHeight: content.implicitHeight

    // The whole pad fits the room it has: in a low window its keys and their spacing shrink,
    // down to a key of 52, before the pad scrolls. The room is the tab's height on the main
    // page; a sheet may grow to the window's height less a strip of the page above it.
    readonly property real roomHeight: root.isSheet ? Math.max(0, root.Window.height - 40) : root.height
    readonly property real chromeHeight: (root.isSheet ? header.implicitHeight + content.spacing : 0) + field.implicitHeight + field.Layout.topMargin + content.spacing + masked.Layout.preferredHeight + content.spacing + pad.Layout.bottomMargin
    readonly property real keyScale: Math.max(52 / Styles.buttonSizeDialPad, Math.min(1, (root.roomHeight - root.chromeHeight) / (5 * Styles.buttonSizeDialPad + 4 * Styles.dialerPadding)))

    // The main page's pad and the call page's sheet share the controller: only the pad the
    // agent sees answers with a snack bar.
    Connections {
        target: root.dialerBloc
        enabled: root.visible
        function onInfo(message: string) {
            SnackBars.info(root, message);
        }
        function onAlert(message: string) {
            SnackBars.alert(root, message);
        }
    }

    // A tap outside the field takes the keyboard focus away from it.
    TapHandler {
        onTapped: root.forceActiveFocus()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: content

            width: parent.width
            spacing: 12

            RowLayout {
                id: header

                objectName: "dialerSheetHeader"
                visible: root.isSheet
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 8
                PlainLabel {
                    Layout.fillWidth: true
                    text: qsTr("Dialer")
                    font.pixelSize: 20
                    font.weight: Font.Medium
                    color: AppColors.black85
                }
                PhoneButton {
                    objectName: "dialerSheetClose"
                    implicitWidth: 40
                    implicitHeight: 40
                    glyph: "\ue5cd" // close
                    pressAction: function () {
                        root.closeRequested();
                    }
                }
            }

            DialerNumberField {
                id: field

                Layout.fillWidth: true
                Layout.leftMargin: Styles.dialerHorizontalPadding
                Layout.rightMargin: Styles.dialerHorizontalPadding
                Layout.topMargin: root.isSheet ? 0 : 24
                dialerBloc: root.dialerBloc
            }

            // An international number as it reads, by its country's mask.
            PlainLabel {
                id: masked

                objectName: "dialerMaskedNumber"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: 18
                text: /^\+\d+$/.test(root.dialerBloc.state.phoneNumber) ? PhoneMask.format(root.dialerBloc.state.phoneNumber) : ""
                color: AppColors.black60
                font.pixelSize: 14
            }

            Grid {
                id: pad

                objectName: "dialerPad"
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 24
                columns: 3
                columnSpacing: Styles.dialerPadding * root.keyScale
                rowSpacing: Styles.dialerPadding * root.keyScale

                // One to nine, asterisk, zero and hash: typed (unfiltered) and sent as a tone.
                Repeater {
                    model: [
                        ["1", " "],
                        ["2", "ABC"],
                        ["3", "DEF"],
                        ["4", "GHI"],
                        ["5", "JKL"],
                        ["6", "MNO"],
                        ["7", "PQRS"],
                        ["8", "TUV"],
                        ["9", "WXYZ"],
                        ["*", ""],
                        ["0", "+"],
                        ["#", ""]
                    ]
                    delegate: DialerKey {
                        id: key

                        required property var modelData

                        objectName: "dialerKey" + key.digit
                        keySize: Styles.buttonSizeDialPad * root.keyScale
                        digit: key.modelData[0]
                        letters: key.modelData[1]
                        // Holding zero types "+" (no tone); every other key does what its tap does.
                        ownLongPress: key.digit === "0"
                        onActivated: root.dialerBloc.pressDigit(key.digit)
                        onLongPressed: root.dialerBloc.pressPlus()
                    }
                }
                DialerKey {
                    objectName: "dialerKeySms"
                    keySize: Styles.buttonSizeDialPad * root.keyScale
                    flatKey: true
                    picture: "assets/images/smsIcon.svg"
                    toolTip: qsTr("Send SMS")
                    onActivated: root.dialerBloc.sms()
                }
                DialerKey {
                    objectName: "dialerKeyCall"
                    keySize: Styles.buttonSizeDialPad * root.keyScale
                    keyColor: AppColors.green
                    glyph: "\ue0b0" // call
                    glyphColor: "white"
                    onActivated: root.dialerBloc.call()
                }
                DialerKey {
                    objectName: "dialerKeyDelete"
                    keySize: Styles.buttonSizeDialPad * root.keyScale
                    flatKey: true
                    glyph: "\ue14a" // backspace
                    glyphColor: AppColors.grey
                    toolTip: qsTr("Delete symbol")
                    onActivated: root.dialerBloc.deleteLast()
                }
            }
        }
    }
}
