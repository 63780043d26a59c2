import Telvano.Ui

// The green button that takes one tap and ignores the taps of the next 700 ms.
// It never looks disabled.
CustomButton {
    delay: 700
    textColor: "white"
    backgroundColor: AppColors.green
    minimumWidth: 160
}
