pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.InsideInfoQev

// "Top 5 visited pages": each page's link and last visit, its views and the time spent.
ColumnLayout {
    id: root

    property list<qevPageRow> pages

    spacing: 8

    PlainText {
        text: qsTr("Top 5 visited pages")
        font.pixelSize: Styles.extraLargeFontSize
        font.bold: true
        color: AppColors.nearBlack
    }
    QevNoData {
        Layout.fillWidth: true
        visible: root.pages.length === 0
    }
    Repeater {
        model: root.pages
        delegate: RowLayout {
            id: page
            required property qevPageRow modelData
            Layout.fillWidth: true
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                HyperlinkButton {
                    objectName: "qevTopPageLink"
                    Layout.fillWidth: true
                    text: page.modelData.title
                    url: page.modelData.url
                }
                PlainText {
                    text: page.modelData.date
                    font.pixelSize: Styles.smallFontSize
                    color: AppColors.black60
                }
            }
            ColumnLayout {
                spacing: 2
                Row {
                    Layout.alignment: Qt.AlignRight
                    spacing: 4
                    PlainText {
                        text: "\ue8f4"
                        font.family: Styles.materialIcons
                        font.pixelSize: 16
                        color: AppColors.black60
                    }
                    PlainText {
                        text: page.modelData.count
                        font.pixelSize: Styles.smallFontSize
                    }
                }
                PlainText {
                    Layout.alignment: Qt.AlignRight
                    text: page.modelData.time
                    font.pixelSize: Styles.smallFontSize
                    color: AppColors.black60
                }
            }
        }
    }
}
