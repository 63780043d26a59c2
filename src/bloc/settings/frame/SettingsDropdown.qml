pragma ComponentBehavior: Bound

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
    // Read from the model itself: a new model of the same length (the language names in the
    // language just chosen) leaves the box's current text as it was.
    displayText: root.selectedIndex >= 0 && root.model && root.selectedIndex < root.model.length ? String(root.model[root.selectedIndex]) : root.placeholder
    flat: true

    background: Rectangle {
        radius: 4
        color: root.enabled ? "white" : AppColors.searchBackground
        border.width: 1
        border.color: root.activeFocus || root.popup.visible ? AppColors.green : AppColors.black12
    }
    contentItem: PlainText {
        leftPadding: 10
        rightPadding: root.indicator.width + 4
        text: root.displayText
        font: root.font
        color: root.enabled ? Styles.textStyleForSettingsSubTitle.color : AppColors.black60
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    // Device names come from the sound server (a headset names itself): shown as written.
    delegate: MenuItem {
        id: entry
        required property int index
        required property var modelData
        objectName: "dropdownEntry" + entry.index
        width: ListView.view ? ListView.view.width : implicitWidth
        highlighted: root.highlightedIndex === entry.index
        contentItem: PlainText {
            text: String(entry.modelData)
            font: root.font
            color: Styles.textStyleForSettingsSubTitle.color
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }

    onActivated: index => {
        root.currentIndex = Qt.binding(() => root.selectedIndex);
        root.chosen(index);
    }
}
