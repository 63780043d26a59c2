pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Volubio

// A conversation, newest message at the bottom: the day's date above its first message,
// bubbles of one author grouped, attachments above the text, a failed text of the agent's
// with "Resend". Reaching the top asks for older messages (a thin bar shows the wait);
// scrolled more than 200 away from the newest message, a round button brings it back.
Item {
    id: root

    required property ChatMessageListModel messageModel
    property bool canLoadOlder: false
    property bool loadingOlder: false
    property bool mediaTappable: true
    readonly property alias list: list
    readonly property real distanceFromNewest: list.count === 0 ? 0 : Math.max(0, list.originY + list.contentHeight - list.height - list.contentY)

    signal loadOlderRequested
    signal mediaTapped(string messageId, int index)
    signal phoneActivated(string number)
    signal resendRequested(string messageId)

    function scrollToNewest() {
        list.positionViewAtBeginning();
    }

    function askOlder() {
        if (root.canLoadOlder && !root.loadingOlder && list.count > 0 && list.atYBeginning)
            root.loadOlderRequested();
    }

    ListView {
        id: list
        objectName: "messageList"
        anchors.fill: parent
        model: root.messageModel
        verticalLayoutDirection: ListView.BottomToTop
        spacing: 0
        topMargin: 8
        bottomMargin: 8
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: false
        ScrollBar.vertical: ScrollBar {}
        onAtYBeginningChanged: root.askOlder()
        onCountChanged: older.restart()

        delegate: Column {
            id: row
            required property string text
            required property date time
            required property bool isOwn
            required property int status
            required property var medias
            required property bool startsNewDay
            required property bool sameAuthorAbove
            required property bool autoclosed
            required property string messageId
            required property bool failed

            width: list.width
            spacing: 2

            MessageRow {
                width: row.width
                text: row.text
                time: row.time
                isOwn: row.isOwn
                status: row.status
                medias: row.medias
                startsNewDay: row.startsNewDay
                sameAuthorAbove: row.sameAuthorAbove
                autoclosed: row.autoclosed
                maxBubbleWidth: Math.min(520, row.width * 0.85)
                mediaTappable: root.mediaTappable
                onMediaTappedAt: index => root.mediaTapped(row.messageId, index)
                onPhoneActivated: number => root.phoneActivated(number)
            }
            RowLayout {
                objectName: "failedRow"
                visible: row.failed
                anchors.right: parent.right
                anchors.rightMargin: 12
                spacing: 6
                Text {
                    text: qsTr("Not sent")
                    font.pixelSize: 12
                    color: AppColors.red
                }
                Text {
                    objectName: "resendLink"
                    text: qsTr("Resend")
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    font.underline: true
                    color: AppColors.green
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -6
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.resendRequested(row.messageId)
                    }
                }
            }
        }
    }

    // A short page leaves the top in view: ask again once the new rows are laid out.
    Timer {
        id: older
        interval: 0
        onTriggered: root.askOlder()
    }

    ProgressBar {
        objectName: "olderLoading"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        visible: root.loadingOlder
        indeterminate: true
    }

    RoundButton {
        objectName: "scrollToNewest"
        visible: root.distanceFromNewest > 200
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        width: 40
        height: 40
        Material.background: "white"
        Material.elevation: 5
        contentItem: MaterialIcon {
            text: "\ue313" // keyboard_arrow_down
            size: 22
            color: AppColors.green
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: list.positionViewAtBeginning()
    }
}
