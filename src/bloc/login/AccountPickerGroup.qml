pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Login

// One account of the picker: its host, its departments and a card per SIP login; a
// disabled "No sip accounts" row when it has none.
Column {
    id: root

    required property loginAccountGroup account

    signal chosen(double projectId, string sip)

    objectName: "accountGroup"
    spacing: 4

    Column {
        width: root.width
        topPadding: 4
        bottomPadding: 4
        leftPadding: 16
        rightPadding: 16
        PlainText {
            objectName: "accountHost"
            width: parent.width - 32
            text: root.account.host
            textFormat: Text.PlainText
            font.pixelSize: Styles.largeFontSize
            font.weight: Font.DemiBold
            color: AppColors.nearBlack
            elide: Text.ElideRight
        }
        PlainText {
            objectName: "accountDepartments"
            width: parent.width - 32
            visible: root.account.departments.length > 0
            text: root.account.departments
            textFormat: Text.PlainText
            font.pixelSize: Styles.smallFontSize
            color: AppColors.black60
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
    Column {
        width: root.width
        visible: root.account.sips.length === 0
        PlainText {
            objectName: "noSipAccounts"
            width: parent.width
            leftPadding: 16
            topPadding: 8
            bottomPadding: 8
            text: qsTr("No sip accounts")
            font.pixelSize: Styles.mediumFontSize
            color: Qt.rgba(0, 0, 0, 0.38)
        }
        ListSeparator {
            width: parent.width
        }
    }
    Repeater {
        model: root.account.sips
        delegate: Rectangle {
            id: card
            required property string modelData
            objectName: "sipCard"
            width: root.width
            implicitHeight: 52
            radius: 4
            color: tap.pressed ? Qt.rgba(0, 0, 0, 0.06) : "white"
            border.width: 1
            border.color: AppColors.black12

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                PlainText {
                    objectName: "sipLogin"
                    Layout.fillWidth: true
                    text: card.modelData
                    font.pixelSize: Styles.mediumFontSize
                    color: AppColors.nearBlack
                    elide: Text.ElideRight
                }
                PlainText {
                    text: "\ue5c8" // arrow_forward
                    font.family: Styles.materialIcons
                    font.pixelSize: 24
                    color: AppColors.green
                }
            }
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
            TapHandler {
                id: tap
                onTapped: root.chosen(root.account.projectId, card.modelData)
            }
        }
    }
}
