pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.ContactPage

// One row of a contact page: a divider (except first), the icon, the title and the value.
ColumnLayout {
    id: root

    required property contactPageRow modelData
    required property int index

    signal tapped
    signal longPressed

    spacing: 0

    Rectangle {
        Layout.fillWidth: true
        visible: root.index > 0
        height: 1
        color: AppColors.black12
    }
    ItemDelegate {
        objectName: "contactRow"
        Layout.fillWidth: true
        leftPadding: 20
        rightPadding: 20
        onClicked: root.tapped()
        onPressAndHold: root.longPressed()
        contentItem: RowLayout {
            spacing: 16
            PlainText {
                text: root.modelData.icon
                font.family: Styles.materialIcons
                font.pixelSize: 24
                color: AppColors.black60
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                PlainText {
                    text: root.modelData.title
                    font.pixelSize: Styles.smallFontSize
                    color: AppColors.black60
                }
                PlainText {
                    Layout.fillWidth: true
                    text: root.modelData.value
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Styles.mediumFontSize
                    color: AppColors.nearBlack
                }
            }
        }
    }
}
