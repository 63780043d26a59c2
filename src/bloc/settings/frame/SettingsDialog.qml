import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// A settings notice as a dialog: the gears picture, the message and one action button, with a
// close icon at the top right that only closes it.
DialogSurface {
    id: root

    property string message
    property string actionLabel
    property var action: null

    signal closeRequested

    radius: 16
    padding: 24

    contentItem: ColumnLayout {
        spacing: 16
        SvgPicture {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 120
            Layout.preferredHeight: 120
            source: "assets/images/settings/settings_gears.svg"
            fit: SvgPicture.Contain
        }
        PlainText {
            objectName: "settingsDialogMessage"
            Layout.fillWidth: true
            text: root.message
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 16
            font.weight: Font.Light
        }
        SettingsButton {
            objectName: "settingsDialogAction"
            Layout.alignment: Qt.AlignHCenter
            text: root.actionLabel
            buttonAction: root.action
        }
    }

    ToolButton {
        objectName: "settingsDialogClose"
        anchors.top: parent.top
        anchors.right: parent.right
        contentItem: MaterialIcon {
            text: "\ue5cd" // close
            color: AppColors.black60
        }
        onClicked: root.closeRequested()
    }
}
