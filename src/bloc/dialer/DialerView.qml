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
    // The SMS key with a full international number.
    signal smsChatRequested(string number)

    implicitWidth: Styles.dialerWidth
    implicitHeight: content.implicitHeight

    Connections {
        target: root.dialerBloc
        function onInfo(message: string) {
            SnackBars.info(root, message);
        }
        function onAlert(message: string) {
            SnackBars.alert(root, message);
        }
        function onSmsChatRequested(number: string) {
            root.smsChatRequested(number);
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
                objectName: "dialerSheetHeader"
                visible: root.isSheet
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 8
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Dialer")
                    font.pixelSize: 20
                    font.weight: Font.Medium
                    color: AppColors.black85
                }
                PhoneButton {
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

            Label {
                objectName: "dialerMaskedNumber"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: 18
                text: root.dialerBloc.state.phoneNumber.length > 0 ? PhoneMask.format(root.dialerBloc.state.phoneNumber) : ""
                color: AppColors.black60
                font.pixelSize: 14
            }

            Grid {
                id: pad

                objectName: "dialerPad"
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 24
                columns: 3
                columnSpacing: Styles.dialerPadding
                rowSpacing: Styles.dialerPadding

                Repeater {
                    model: [["1", " "], ["2", "ABC"], ["3", "DEF"], ["4", "GHI"], ["5", "JKL"], ["6", "MNO"], ["7", "PQRS"], ["8", "TUV"], ["9", "WXYZ"], ["*", ""], ["0", "+"], ["#", ""]]

                    DialerKey {
                        id: key

                        required property var modelData

                        objectName: "dialerKey" + key.modelData[0]
                        digit: key.modelData[0]
                        letters: key.modelData[1]
                        onClicked: root.dialerBloc.pressDigit(key.digit)
                        onLongPressed: {
                            if (key.digit === "0")
                                root.dialerBloc.pressPlus();
                            else
                                root.dialerBloc.pressDigit(key.digit);
                        }
                    }
                }
                DialerKey {
                    objectName: "dialerKeySms"
                    flatKey: true
                    picture: "assets/images/smsIcon.svg"
                    toolTip: qsTr("Send SMS")
                    onClicked: root.dialerBloc.sms()
                }
                DialerKey {
                    objectName: "dialerKeyCall"
                    keyColor: AppColors.green
                    glyph: "\ue0b0" // call
                    glyphColor: "white"
                    onClicked: root.dialerBloc.call()
                }
                DialerKey {
                    objectName: "dialerKeyDelete"
                    flatKey: true
                    glyph: "\ue14a" // backspace
                    glyphColor: AppColors.grey
                    toolTip: qsTr("Delete symbol")
                    onClicked: root.dialerBloc.deleteLast()
                    onLongPressed: root.dialerBloc.clear()
                }
            }
        }
    }
}
