import QtQuick
import Telvano.Ui
import Telvano.Login

// The Google picture (16 wide) and the text beside it, centred in the space given.
Item {
    id: root

    property string text
    property font font
    property color color

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        SvgPicture {
            objectName: "googlePicture"
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            source: "assets/images/google.svg"
            fit: SvgPicture.Contain
        }
        PlainText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            font: root.font
            color: root.color
        }
    }
}
