pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.InsideInfoQev

// Where the visitor is and with what, the calls of the period, the last page and the summary.
ColumnLayout {
    id: root

    property insideInfoQEVContent content

    spacing: 10

    QevVisitorLine {
        Layout.fillWidth: true
        countryIso: root.content.countryIso
        city: root.content.city
        browser: root.content.browser
        operatingSystem: root.content.operatingSystem
        device: root.content.device
    }
    PlainText {
        objectName: "qevCalls"
        text: root.content.callsText
        font.pixelSize: Styles.mediumFontSize
        color: AppColors.nearBlack
    }
    Rectangle {
        objectName: "qevLastPage"
        Layout.fillWidth: true
        implicitHeight: lastPage.implicitHeight + 20
        radius: 6
        color: !root.content.hasLastPage ? AppColors.lightGreen : root.content.live ? "#59B75C" : "white"
        border.width: root.content.hasLastPage && !root.content.live ? 1 : 0
        border.color: AppColors.black12
        ColumnLayout {
            id: lastPage
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 10
            spacing: 6
            PlainText {
                visible: !root.content.hasLastPage
                text: qsTr("Last page not available")
                font.pixelSize: Styles.mediumFontSize
                color: AppColors.nearBlack
            }
            RowLayout {
                visible: root.content.hasLastPage
                Layout.fillWidth: true
                HyperlinkButton {
                    objectName: "qevLastPageLink"
                    Layout.fillWidth: true
                    text: root.content.lastPageTitle
                    url: root.content.lastPageUrl
                    color: root.content.live ? "white" : AppColors.nearBlack
                }
                PlainText {
                    text: "\ue8f4"
                    font.family: Styles.materialIcons
                    font.pixelSize: 18
                    color: root.content.live ? "white" : AppColors.black60
                }
            }
            RowLayout {
                visible: root.content.hasLastPage
                Layout.fillWidth: true
                Rectangle {
                    objectName: "qevBadge"
                    implicitWidth: badge.implicitWidth + (root.content.live ? 12 : 0)
                    implicitHeight: badge.implicitHeight + (root.content.live ? 4 : 0)
                    radius: 4
                    color: root.content.live ? "#EB5757" : "transparent"
                    PlainText {
                        id: badge
                        anchors.centerIn: parent
                        text: root.content.lastPageBadge
                        font.pixelSize: Styles.smallFontSize
                        font.bold: root.content.live
                        color: root.content.live ? "white" : AppColors.black60
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
                PlainText {
                    text: root.content.lastPageTime
                    font.pixelSize: Styles.smallFontSize
                    color: root.content.live ? "white" : AppColors.black60
                }
            }
        }
    }
    TwoColumns {
        Layout.fillWidth: true
        leftCells: root.content.leftCells
        rightCells: root.content.rightCells
    }
}
