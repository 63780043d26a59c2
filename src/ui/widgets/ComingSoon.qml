import QtQuick
import Telvano

MascotView {
    picture: "assets/images/zarov/Zarov9.svg"
    text: qsTr("coming_soon")
}
