pragma ComponentBehavior: Bound

import QtQuick
import Telvano.Ui
import Telvano.Settings

// A record as "key: value" rows, the values selectable, a divider between rows.
Column {
    id: root

    property list<debugRow> rows

    width: parent ? parent.width : 0
    spacing: 0

    Repeater {
        model: root.rows

        delegate: Column {
            id: entry

            required property int index
            required property debugRow modelData

            width: root.width
            spacing: 0

            TextEdit {
                objectName: "debugRow_" + entry.modelData.key
                width: entry.width
                height: Math.max(36, implicitHeight)
                topPadding: 8
                bottomPadding: 8
                verticalAlignment: TextEdit.AlignVCenter
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                textFormat: TextEdit.PlainText
                text: entry.modelData.key + ": " + entry.modelData.value
                font.family: Styles.openSans
                font.pixelSize: Styles.mediumFontSize
                color: AppColors.black85
                selectionColor: AppColors.textSelection
            }
            Rectangle {
                width: entry.width
                height: 1
                visible: entry.index < root.rows.length - 1
                color: AppColors.black12
            }
        }
    }
}
