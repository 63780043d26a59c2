import Telvano.Ui

CustomButton {
    textColor: "white"
    backgroundColor: AppColors.green
    minimumWidth: 160
    fontSize: 18
}
