import QtQuick
import Telvano.Ui
import Telvano.Login

// The white sign-in button with the Google picture: "Sign in with" (translated) and " Google".
CustomButton {
    id: root

    backgroundColor: "white"
    textColor: AppColors.nearBlack
    fontSize: Styles.mediumFontSize
    text: qsTr("Sign in with") + " Google"
    contentItem: GoogleSignInLabel {
        text: root.text
        font: root.font
        color: root.textColor
    }
}
