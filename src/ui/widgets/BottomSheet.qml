import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// A modal bottom sheet, 60 % of the window high, with a title and a divider over its
// content. Sheets stack: each new one opens above the others. Closed by dragging down
// (Escape), tapping outside or by its content calling finish(value); `finished` carries the
// value (null when dismissed) and the sheet destroys itself when opened through BottomSheets.
Popup {
    id: root

    property string title
    property real titleVerticalPadding: 10
    property Component content: null
    property var result: null
    property bool done: false
    readonly property var contentItemLoaded: loader.item

    signal finished(var value)

    function finish(value) {
        root.result = value === undefined ? null : value;
        root.close();
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: 0
    y: parent ? parent.height - height : 0
    width: parent ? parent.width : 400
    height: parent ? parent.height * 0.6 : 426
    padding: 0

    background: Rectangle {
        color: "white"
        radius: 10
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 10
            color: "white"
        }
    }

    enter: Transition {
        NumberAnimation { property: "y"; from: root.parent ? root.parent.height : 0; duration: 200; easing.type: Easing.OutCubic }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Text {
            objectName: "sheetTitle"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: root.titleVerticalPadding
            Layout.bottomMargin: root.titleVerticalPadding
            text: root.title
            font.pixelSize: Styles.largeFontSize
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: AppColors.black12
        }
        Loader {
            id: loader
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: root.content
        }
    }

    onClosed: {
        if (root.done)
            return;
        root.done = true;
        root.finished(root.result);
    }
}
