import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Volubio

// The row of a dialogue that closed itself: its date, then the notice centred with a grey
// check, without a bubble.
ColumnLayout {
    id: root

    required property string text
    required property date time
    property real maxWidth: 320

    spacing: 1

    // Lays the notice out at the widest it may take; its widest line sizes the shown text.
    PlainText {
        id: measure
        visible: false
        width: root.maxWidth - 23
        text: root.text
        wrapMode: Text.Wrap
        font.pixelSize: 14
    }

    DateSeparator {
        Layout.alignment: Qt.AlignHCenter
        date: root.time
    }
    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: root.maxWidth
        Layout.bottomMargin: 8
        spacing: 5
        MaterialIcon {
            text: "\ue92d" // check_circle_outline
            size: 18
            color: AppColors.grey
        }
        PlainText {
            objectName: "autoclosedText"
            // As wide as its widest line, so the check stands right beside the notice.
            Layout.preferredWidth: Math.ceil(measure.contentWidth) + 1
            text: root.text
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: AppColors.nearBlack
            font.pixelSize: 14
        }
    }
}
