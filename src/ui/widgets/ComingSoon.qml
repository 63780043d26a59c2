import QtQuick
import Telvano.Ui

MascotView {
    picture: "assets/images/zarov/Zarov9.svg"
    text: qsTr("coming_soon")
}
