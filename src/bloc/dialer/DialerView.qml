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

    Component.onCompleted: {
        root.dialerBloc.info.connect(message => SnackBars.info(root, message));
        root.dialerBloc.alert.connect(message => SnackBars.alert(root, message));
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

                DialerKey {
                    objectName: "dialerKey1"
                    digit: "1"
                    letters: " "
                    onClicked: root.dialerBloc.pressDigit("1")
                    onLongPressed: root.dialerBloc.pressDigit("1")
                }
                DialerKey {
                    objectName: "dialerKey2"
                    digit: "2"
                    letters: "ABC"
                    onClicked: root.dialerBloc.pressDigit("2")
                    onLongPressed: root.dialerBloc.pressDigit("2")
                }
                DialerKey {
                    objectName: "dialerKey3"
                    digit: "3"
                    letters: "DEF"
                    onClicked: root.dialerBloc.pressDigit("3")
                    onLongPressed: root.dialerBloc.pressDigit("3")
                }
                DialerKey {
                    objectName: "dialerKey4"
                    digit: "4"
                    letters: "GHI"
                    onClicked: root.dialerBloc.pressDigit("4")
                    onLongPressed: root.dialerBloc.pressDigit("4")
                }
                DialerKey {
                    objectName: "dialerKey5"
                    digit: "5"
                    letters: "JKL"
                    onClicked: root.dialerBloc.pressDigit("5")
                    onLongPressed: root.dialerBloc.pressDigit("5")
                }
                DialerKey {
                    objectName: "dialerKey6"
                    digit: "6"
                    letters: "MNO"
                    onClicked: root.dialerBloc.pressDigit("6")
                    onLongPressed: root.dialerBloc.pressDigit("6")
                }
                DialerKey {
                    objectName: "dialerKey7"
                    digit: "7"
                    letters: "PQRS"
                    onClicked: root.dialerBloc.pressDigit("7")
                    onLongPressed: root.dialerBloc.pressDigit("7")
                }
                DialerKey {
                    objectName: "dialerKey8"
                    digit: "8"
                    letters: "TUV"
                    onClicked: root.dialerBloc.pressDigit("8")
                    onLongPressed: root.dialerBloc.pressDigit("8")
                }
                DialerKey {
                    objectName: "dialerKey9"
                    digit: "9"
                    letters: "WXYZ"
                    onClicked: root.dialerBloc.pressDigit("9")
                    onLongPressed: root.dialerBloc.pressDigit("9")
                }
                DialerKey {
                    objectName: "dialerKey*"
                    digit: "*"
                    onClicked: root.dialerBloc.pressDigit("*")
                    onLongPressed: root.dialerBloc.pressDigit("*")
                }
                DialerKey {
                    objectName: "dialerKey0"
                    digit: "0"
                    letters: "+"
                    onClicked: root.dialerBloc.pressDigit("0")
                    onLongPressed: root.dialerBloc.pressPlus()
                }
                DialerKey {
                    objectName: "dialerKey#"
                    digit: "#"
                    onClicked: root.dialerBloc.pressDigit("#")
                    onLongPressed: root.dialerBloc.pressDigit("#")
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
                    toolTip: qsTr("Hold to call the last number again")
                    onClicked: root.dialerBloc.call()
                    onLongPressed: root.dialerBloc.redial()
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
