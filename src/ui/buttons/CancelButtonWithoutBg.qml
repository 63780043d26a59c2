import Telvano.Ui

CustomButtonWithoutBg {
    color: AppColors.red
    disabledColor: AppColors.red
    active: true
}
