import Telvano.Ui

CustomButtonWithoutBg {
    color: AppColors.green
    disabledColor: AppColors.grey
}
