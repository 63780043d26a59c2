import Telvano.Ui

CustomButton {
    textColor: "white"
    backgroundColor: AppColors.warning
    minimumWidth: 160
    fontSize: 18
}
