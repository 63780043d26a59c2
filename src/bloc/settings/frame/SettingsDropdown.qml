import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// A dropdown of a settings page in a box with a thin border and corner radius 4. It shows
// the entry at `selectedIndex` (none for -1) and reports the user's choice through
// `chosen`; the page's state decides what is shown.
ComboBox {
    id: root

    property int selectedIndex: -1
    property string placeholder: ""

    signal chosen(int index)

    Layout.fillWidth: true
    implicitHeight: 44
    currentIndex: root.selectedIndex
    font: Styles.textStyleForSettingsSubTitle.font
    displayText: root.currentIndex >= 0 ? root.currentText : root.placeholder
    flat: true

    background: Rectangle {
        radius: 4
        color: root.enabled ? "white" : AppColors.searchBackground
        border.width: 1
        border.color: root.activeFocus || root.popup.visible ? AppColors.green : AppColors.black12
    }
    contentItem: Text {
        leftPadding: 10
        rightPadding: root.indicator.width + 4
        text: root.displayText
        font: root.font
        color: root.enabled ? Styles.textStyleForSettingsSubTitle.color : AppColors.black60
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    onActivated: index => {
        root.currentIndex = Qt.binding(() => root.selectedIndex);
        root.chosen(index);
    }
}
