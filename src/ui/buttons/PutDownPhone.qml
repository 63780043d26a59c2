import Telvano.Ui

PhoneButton {
    glyph: "\ue0b1" // call_end
    iconColor: AppColors.darkRed
    iconSize: 25
    backgroundColor: "white"
    implicitWidth: Styles.sizeCallingBtn
    implicitHeight: Styles.sizeCallingBtn
}
