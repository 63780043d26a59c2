import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// A dense checkbox row of a settings page. It shows `checkedValue` and reports a user's
// change through `toggledTo`; it never keeps a value of its own.
CheckBox {
    id: root

    property bool checkedValue: false

    signal toggledTo(bool value)

    Layout.fillWidth: true
    checked: root.checkedValue
    topPadding: 2
    bottomPadding: 2
    leftPadding: 0
    font: Styles.textStyleForSettingsSubTitle.font

    contentItem: PlainText {
        leftPadding: root.indicator.width + 8
        text: root.text
        font: root.font
        color: Styles.textStyleForSettingsSubTitle.color
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }

    onToggled: {
        const value = root.checked;
        root.checked = Qt.binding(() => root.checkedValue);
        root.toggledTo(value);
    }
}
