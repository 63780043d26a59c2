import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// An illustrated dialog with one action, the content of a dialog route. The action does not
// close the dialog; the close icon at the top right always does.
DialogSurface {
    id: root

    property string picture
    property string buttonText
    property string message
    property var action: null

    radius: 16
    padding: 24

    contentItem: ColumnLayout {
        spacing: 16
        SvgPicture {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 120
            Layout.preferredHeight: 120
            source: root.picture
            fit: SvgPicture.Contain
        }
        PlainText {
            objectName: "popupMessage"
            Layout.fillWidth: true
            text: root.message
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 16
            font.weight: Font.Light
        }
        CapsuleButton {
            objectName: "popupAction"
            Layout.alignment: Qt.AlignHCenter
            text: root.buttonText
            pressAction: root.action
        }
    }

    ToolButton {
        objectName: "popupClose"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 4
        contentItem: PlainText {
            text: "\ue5cd" // close
            font.family: Styles.materialIcons
            font.pixelSize: 24
            color: AppColors.black60
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        Accessible.name: qsTr("Close")
        onClicked: root.close()
    }
}
