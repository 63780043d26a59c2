import QtQuick
import Telvano.Ui
import Telvano.Volubio

// A picture of the chat from a media address (web, packaged or local), with a grey
// placeholder while it loads and a broken-picture tile when it cannot be shown.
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

        MaterialIcon {
            anchors.centerIn: parent
            visible: root.failed
            text: "\ue3ad" // broken_image
            size: Math.min(36, parent.height / 2)
            color: "#FF9E9E9E"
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
