import QtQuick
import Telvano.Ui

MascotView {
    picture: "assets/images/zarov/zarov_doesnt_know.svg"
    fontFamily: Styles.roboto
    fontSize: Styles.fontSizeMedium
}
