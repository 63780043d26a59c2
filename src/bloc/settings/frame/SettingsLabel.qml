import QtQuick
import QtQuick.Layouts
import Telvano.Ui

// A label over a settings control, in the settings subtitle style.
PlainText {
    Layout.fillWidth: true
    Layout.topMargin: 12
    Layout.bottomMargin: 12
    font: Styles.textStyleForSettingsSubTitle.font
    color: Styles.textStyleForSettingsSubTitle.color
    wrapMode: Text.Wrap
}
