import Telvano.Ui

PhoneButton {
    glyph: "\ue0b0" // call
    iconColor: AppColors.green
    iconSize: 25
    backgroundColor: "white"
    implicitWidth: Styles.sizeCallingBtn
    implicitHeight: Styles.sizeCallingBtn
}
