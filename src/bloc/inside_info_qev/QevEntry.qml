pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.InsideInfoQev

// One event of a visit: its time and length; a call's status, parties and card; a page's title.
ColumnLayout {
    id: root

    required property qevEntryRow modelData

    spacing: 4

    RowLayout {
        Layout.fillWidth: true
        PlainText {
            Layout.fillWidth: true
            text: root.modelData.date
            font.pixelSize: Styles.smallFontSize
            color: AppColors.black75
        }
        PlainText {
            text: root.modelData.duration
            font.pixelSize: Styles.smallFontSize
            color: AppColors.black60
        }
    }
    RowLayout {
        Layout.fillWidth: true
        visible: root.modelData.isCall
        AppIcon {
            size: 18
            source: AppIcons.callStatus(root.modelData.status)
            HoverHandler {
                id: statusHover
            }
            PlainToolTip {
                shown: statusHover.hovered
                text: qsTranslate("qv", root.modelData.status)
            }
        }
        PlainText {
            Layout.fillWidth: true
            text: qsTr("from") + ": " + root.modelData.caller + "  " + qsTr("to:") + " " + root.modelData.callee
            font.pixelSize: Styles.smallFontSize
            elide: Text.ElideRight
        }
        ToolButton {
            objectName: "qevCallCardButton"
            visible: root.modelData.callCardLink.length > 0
            text: "\ue89e"
            font.family: Styles.materialIcons
            onClicked: Links.open(root, root.modelData.callCardLink)
        }
    }
    HyperlinkButton {
        Layout.fillWidth: true
        visible: root.modelData.isPageView
        text: root.modelData.title
        url: root.modelData.url
        fontSize: Styles.smallFontSize
    }
    Rectangle {
        Layout.fillWidth: true
        height: 1
        color: AppColors.black12
    }
}
