import QtQuick
import Telvano.Ui

// The placeholder person of list rows without an avatar.
Item {
    implicitWidth: 32
    implicitHeight: 32
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: AppColors.lightBlue
        clip: true
        SvgPicture {
            anchors.centerIn: parent
            width: 20
            height: 20
            source: "assets/images/user/user_2.svg"
        }
    }
}
