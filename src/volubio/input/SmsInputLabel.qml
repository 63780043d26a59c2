import QtQuick
import QtQuick.Layouts
import Telvano.Ui

// The label of the SMS input: "Write message" while empty, else the characters and SMS
// segments the text takes ("45/1 SMS"), red with a warning above the six-segment limit.
Item {
    id: root

    required property int characters
    required property int segments
    required property bool overLimit

    implicitHeight: 20
    implicitWidth: row.implicitWidth

    PlainText {
        objectName: "smsHint"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.characters === 0
        text: qsTr("Write message")
        color: AppColors.grey
        font.pixelSize: 15
    }
    RowLayout {
        id: row
        anchors.fill: parent
        visible: root.characters > 0
        spacing: 4

        PlainText {
            objectName: "smsCount"
            text: root.characters + "/" + root.segments + " SMS"
            color: root.overLimit ? AppColors.red : AppColors.grey
            font.pixelSize: 13
        }
        Item {
            Layout.fillWidth: true
        }
        MaterialIcon {
            visible: root.overLimit
            text: "\ue000" // error
            size: 18
            color: AppColors.red
        }
        PlainText {
            objectName: "smsLimitWarning"
            visible: root.overLimit
            text: "6 SMS max."
            color: AppColors.red
            font.pixelSize: 13
        }
    }
}
