import Telvano.Ui

PhoneButton {
    glyph: "\ue0b1" // call_end
    iconColor: "white"
    iconSize: 30
    backgroundColor: AppColors.darkRed
    innerPadding: 18
    implicitWidth: Styles.buttonSizeDialPad
    implicitHeight: Styles.buttonSizeDialPad
    toolTip: qsTr("Hangup call")
}
