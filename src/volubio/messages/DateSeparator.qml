import QtQuick
import Telvano.Ui
import Telvano.Volubio

// The date between the messages of two days, centred in grey.
Item {
    id: root

    required property date date

    implicitHeight: label.implicitHeight + 20
    implicitWidth: label.implicitWidth + 24

    Rectangle {
        anchors.centerIn: label
        width: label.implicitWidth + 20
        height: label.implicitHeight + 6
        radius: height / 2
        color: "#FFF1F3F4"
    }
    PlainText {
        id: label
        objectName: "separatorText"
        anchors.centerIn: parent
        text: ChatDates.separatorText(root.date)
        color: AppColors.grey
        font.pixelSize: 12
    }
}
