import QtQuick
import QtQuick.Layouts
import Telvano.Ui

// A section heading of a settings page, in the settings title style.
PlainText {
    Layout.fillWidth: true
    Layout.topMargin: 20
    Layout.bottomMargin: 8
    font: Styles.textStyleForSettingsTitle.font
    color: Styles.textStyleForSettingsTitle.color
    wrapMode: Text.Wrap
}
