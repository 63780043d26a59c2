import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Settings

// A record as "key: value" rows, the values selectable, a divider between rows.
ColumnLayout {
    id: root

    property list<debugRow> rows

    Layout.fillWidth: true
    spacing: 0

    Repeater {
        model: root.rows

        delegate: ColumnLayout {
            id: entry

            required property int index
            required property debugRow modelData

            Layout.fillWidth: true
            spacing: 0

            TextEdit {
                objectName: "debugRow_" + entry.modelData.key
                Layout.fillWidth: true
                Layout.minimumHeight: 36
                topPadding: 8
                bottomPadding: 8
                verticalAlignment: TextEdit.AlignVCenter
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                textFormat: TextEdit.PlainText
                text: entry.modelData.key + ": " + entry.modelData.value
                font.family: Styles.openSans
                font.pixelSize: Styles.mediumFontSize
                color: AppColors.black85
                selectionColor: AppColors.textSelection
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                visible: entry.index < root.rows.length - 1
                color: AppColors.black12
            }
        }
    }
}
