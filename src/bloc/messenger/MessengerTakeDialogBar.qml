import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// The queue: how many new requests wait for a manager and the button that takes one. While
// a take or a link lookup runs, the button rests and a thin progress bar replaces the line.
Item {
    id: root

    property int count: 0
    property bool isLoading: false

    signal takeDialog

    implicitHeight: row.implicitHeight + 17

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        anchors.topMargin: 8
        spacing: 12

        PlainText {
            objectName: "messengerNewRequests"
            Layout.fillWidth: true
            text: qsTr("New requests") + ": " + root.count
            color: AppColors.nearBlack
            font.family: Styles.openSans
            font.pixelSize: Styles.largeFontSize
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }

        Button {
            id: take
            objectName: "messengerTakeDialog"
            enabled: !root.isLoading && root.count > 0
            text: qsTr("Take a dialog")
            leftPadding: 16
            rightPadding: 16
            topInset: 0
            bottomInset: 0
            implicitHeight: 36
            font.family: Styles.openSans
            font.pixelSize: Styles.mediumFontSize
            font.weight: Font.DemiBold
            font.capitalization: Font.MixedCase
            contentItem: PlainText {
                text: take.text
                font: take.font
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: 18
                color: take.enabled ? (take.down ? Qt.darker(AppColors.green, 1.15) : take.hovered ? Qt.lighter(AppColors.green, 1.08) : AppColors.green) : "#BDBDBD"
            }
            HoverHandler {
                cursorShape: take.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
            onClicked: root.takeDialog()
        }
    }

    Rectangle {
        objectName: "messengerDivider"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        visible: !root.isLoading
        color: AppColors.black12
    }
    ProgressBar {
        objectName: "messengerProgress"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 3
        visible: root.isLoading
        indeterminate: true
    }
}
