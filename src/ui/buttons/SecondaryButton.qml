import Telvano.Ui

CustomButton {
    textColor: AppColors.nearBlack
    backgroundColor: AppColors.lightGreen
    minimumWidth: 80
    fontSize: Styles.mediumFontSize
}
