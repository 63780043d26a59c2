import QtQuick
import Telvano.Ui

// The mascot and a translation key (or an already translated sentence), centred.
MascotView {
    id: root

    property string key

    picture: "assets/images/zarov/Zarov9.svg"
    text: Translations.language.length >= 0 ? Translations.translate(root.key) : ""
    fontSize: Styles.largeFontSize
}
