import QtQuick
import QtQuick.Layouts
import Telvano.Ui

// One permission: its title above its sub-title and what was found, the status icon at the
// right (a green check when granted, a red error outline when not).
ColumnLayout {
    id: root

    property bool granted: false
    property string title
    property string subtitle
    property string detail

    Layout.fillWidth: true
    spacing: 2

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 12
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            PlainText {
                Layout.fillWidth: true
                text: root.title
                wrapMode: Text.Wrap
                font: Styles.textStyleForSettingsSubTitle.font
                color: AppColors.black85
            }
            PlainText {
                Layout.fillWidth: true
                text: root.subtitle
                wrapMode: Text.Wrap
                font.family: Styles.openSans
                font.pixelSize: Styles.smallFontSize
                color: AppColors.black60
            }
            PlainText {
                objectName: "permissionDetail"
                Layout.fillWidth: true
                visible: root.detail.length > 0
                text: root.detail
                wrapMode: Text.Wrap
                font.family: Styles.openSans
                font.pixelSize: Styles.smallFontSize
                font.italic: true
                color: root.granted ? AppColors.black60 : AppColors.red
            }
        }
        PlainText {
            objectName: "permissionStatusIcon"
            Layout.alignment: Qt.AlignVCenter
            text: root.granted ? "\ue86c" : "\ue001" // check_circle : error_outline
            font.family: Styles.materialIcons
            font.pixelSize: 26
            color: root.granted ? AppColors.green : AppColors.red
        }
    }
}
