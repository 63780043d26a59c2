pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.ContactPage

// A colleague's page: initials and presence, name, extension, directions and e-mail; a tap
// calls, transfers or dials as the contact book that opened it was open, a long press copies.
SimplePage {
    id: root

    required property ContactPageController contactPageController
    required property contactPageArgs args

    title: root.args.title

    ContactPageFeedback {
        controller: root.contactPageController
        host: root
    }
    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 0
            Avatar {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 20
                size: 100
                initialsPixelSize: 34
                name: root.args.name
                backgroundColor: AppColors.lightGreen
                statusColor: root.args.isOffline ? AppColors.red : AppColors.green
            }
            PlainText {
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.args.name
                textFormat: Text.PlainText
                font.pixelSize: Styles.extraLargeFontSize
                color: AppColors.nearBlack
            }
            Repeater {
                model: root.args.rows
                delegate: ContactRow {
                    id: row
                    Layout.fillWidth: true
                    onTapped: root.contactPageController.tapEmployeeRow(root.args, row.index)
                    onLongPressed: root.contactPageController.copyEmployeeRow(root.args, row.index)
                }
            }
        }
    }
}
