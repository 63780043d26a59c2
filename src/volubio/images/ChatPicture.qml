import QtQuick
import Telvano.Ui
import Telvano.Volubio

// A picture of the chat from a media address (web, packaged or local), with a grey
// placeholder while it loads and a broken-picture tile when it cannot be shown, which says
// why when it is tall enough.
Item {
    id: root

    property string address
    property int fillMode: Image.PreserveAspectCrop
    property int horizontalAlignment: Image.AlignHCenter
    readonly property int status: picture.status
    readonly property bool failed: picture.status === Image.Error

    implicitWidth: picture.status === Image.Ready ? picture.implicitWidth : 100
    implicitHeight: picture.status === Image.Ready ? picture.implicitHeight : 100

    Rectangle {
        objectName: "picturePlaceholder"
        anchors.fill: parent
        visible: picture.status !== Image.Ready
        color: root.failed ? "#FFEEEEEE" : "#FFBDBDBD"

        Column {
            anchors.centerIn: parent
            width: parent.width - 16
            spacing: 4
            visible: root.failed

            MaterialIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\ue3ad" // broken_image
                size: Math.min(36, root.height / 2)
                color: "#FF9E9E9E"
            }
            // Why, where there is room for it: a picture whose server never answered says so.
            PlainText {
                objectName: "pictureFailure"
                width: parent.width
                visible: root.height >= 72
                text: root.failed ? ChatImages.failureText(root.address) : ""
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 11
                color: "#FF757575"
            }
        }
    }
    Image {
        id: picture
        objectName: "picture"
        anchors.fill: parent
        asynchronous: true
        cache: true
        fillMode: root.fillMode
        horizontalAlignment: root.horizontalAlignment
        verticalAlignment: Image.AlignTop
        source: ChatImages.source(root.address)
        sourceSize.width: Math.max(1, root.width * 2)
    }
}
