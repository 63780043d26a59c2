import Telvano.Ui

PhoneButton {
    glyph: "\ue0b1" // call_end
    iconColor: AppColors.darkRed
    iconSize: 25
    backgroundColor: "white"
    // It grows with the window, but never past the 60-high bars and rows it sits in (it was
    // 120 across a wide window, cut by its bar and pushing the bar's timer out of sight).
    implicitWidth: Math.min(Styles.sizeCallingBtn, 48)
    implicitHeight: Math.min(Styles.sizeCallingBtn, 48)
}
