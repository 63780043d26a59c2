import QtQuick
import QtQuick.Layouts
import Telvano.Ui

// Two equal columns of labelled cells, each column in the order of its list of
// {label, value} entries; the cell colour follows the label.
RowLayout {
    id: root

    property var leftCells: []
    property var rightCells: []

    spacing: 10

    component Cell: Rectangle {
        id: cell
        required property var modelData
        Layout.fillWidth: true
        implicitHeight: texts.implicitHeight + 16
        radius: 5
        color: Styles.getOstrelColor(cell.modelData.label)
        Column {
            id: texts
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 8
            PlainText {
                width: parent.width
                text: Translations.language.length >= 0 ? Translations.translate(cell.modelData.label) : ""
                font.family: Styles.roboto
                font.pixelSize: Styles.fontSizeSmall
                font.letterSpacing: 0.44
                color: AppColors.black85
                wrapMode: Text.Wrap
            }
            PlainText {
                objectName: "twoColumnsValue"
                width: parent.width
                text: String(cell.modelData.value)
                font.family: Styles.roboto
                font.pixelSize: Styles.fontSizeLarge
                font.weight: Font.DemiBold
                font.letterSpacing: 0.44
                color: AppColors.black85
                wrapMode: Text.Wrap
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.alignment: Qt.AlignTop
        spacing: 10
        Repeater {
            model: root.leftCells
            delegate: Cell {}
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.alignment: Qt.AlignTop
        spacing: 10
        Repeater {
            model: root.rightCells
            delegate: Cell {}
        }
    }
}
