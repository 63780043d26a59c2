import QtQuick
import QtQuick.Layouts
import Telvano.Ui

// The kit's modal bottom sheet, the content of a sheet route: 60 % of the window high, a
// title and a divider over its body. The body is the sheet's own children or, for an opener
// that hands one over, the `content` component. The body closes the sheet with its choice
// through close(value); a drag down or a tap outside closes it without one.
SheetSurface {
    id: root

    property string title
    property real titleVerticalPadding: 10
    property Component content: null
    readonly property Item contentItemLoaded: loader.item as Item
    default property alias body: bodyArea.data

    implicitWidth: Styles.displayWidth
    implicitHeight: Styles.displayHeight * 0.6

    // A plain child rather than the surface's content item: its ids are reached from outside.
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        PlainText {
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
            Layout.preferredHeight: 1
            color: AppColors.black12
        }
        Item {
            id: bodyArea
            objectName: "sheetBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Loader {
                id: loader
                anchors.fill: parent
                sourceComponent: root.content
            }
        }
    }
}
