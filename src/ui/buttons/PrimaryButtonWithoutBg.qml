import Telvano

CustomButtonWithoutBg {
    color: AppColors.green
    disabledColor: AppColors.grey
}
