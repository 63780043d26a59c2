import Telvano

CustomButtonWithoutBg {
    color: AppColors.red
    disabledColor: AppColors.red
    active: true
}
