import Telvano.Ui

CustomButton {
    textColor: "white"
    backgroundColor: AppColors.grey
    minimumWidth: 160
    fontSize: 18
}
