pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.InsideInfoQev

// One visit: date, place and device pictures; expanded, its summary and its events.
ColumnLayout {
    id: root

    required property qevSessionRow modelData
    property bool expanded: false

    spacing: 6

    ItemDelegate {
        objectName: "qevSessionHeader"
        Layout.fillWidth: true
        onClicked: root.expanded = !root.expanded
        contentItem: RowLayout {
            PlainText {
                text: root.modelData.date
                font.pixelSize: Styles.mediumFontSize
                color: AppColors.nearBlack
            }
            QevVisitorLine {
                Layout.fillWidth: true
                countryIso: root.modelData.countryIso
                city: root.modelData.city
                browser: root.modelData.browser
                operatingSystem: root.modelData.operatingSystem
                device: root.modelData.device
            }
            PlainText {
                text: root.expanded ? "\ue5ce" : "\ue5cf"
                font.family: Styles.materialIcons
                font.pixelSize: 20
                color: AppColors.black60
            }
        }
    }
    TwoColumns {
        Layout.fillWidth: true
        visible: root.expanded
        leftCells: root.modelData.leftCells
        rightCells: root.modelData.rightCells
    }
    Repeater {
        model: root.expanded ? root.modelData.entries : []
        delegate: QevEntry {
            Layout.fillWidth: true
        }
    }
}
