import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// An illustrated dialog with one action. The action does not close the dialog; the close
// icon at the top right always does.
Dialog {
    id: root

    property string picture
    property string buttonText
    property string message
    property var action: null

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 48 : 320, 360)
    padding: 24
    background: Rectangle {
        radius: 16
        color: "white"
    }

    Item {
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight
        anchors.left: parent.left
        anchors.right: parent.right
        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 16
            SvgPicture {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 120
                Layout.preferredHeight: 120
                source: root.picture
                fit: SvgPicture.Contain
            }
            Text {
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
            anchors.topMargin: -16
            anchors.rightMargin: -16
            contentItem: Text {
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
}
