import Telvano.Ui

PhoneButton {
    glyph: "\ue0b0" // call
    iconColor: "white"
    iconSize: 30
    backgroundColor: AppColors.green
    implicitWidth: Styles.buttonSizeDialPad
    implicitHeight: Styles.buttonSizeDialPad
    toolTip: qsTr("Pick up call")
}
