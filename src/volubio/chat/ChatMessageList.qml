import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Telvano.Ui
import Telvano.Volubio

// A conversation, newest message at the bottom: the day's date above its first message,
// bubbles of one author grouped, attachments above the text, a failed text of the agent's
// with "Resend", a long text cut with "Show more". Reaching the top asks for older messages
// (a thin bar shows the wait); scrolled more than 200 away from the newest message, a round
// button brings it back.
Item {
    id: root

    required property ChatMessageListModel messageModel
    property bool canLoadOlder: false
    property bool loadingOlder: false
    property bool mediaTappable: true
    readonly property alias list: list
    readonly property real distanceFromNewest: list.count === 0 ? 0 : Math.max(0, list.originY + list.contentHeight - list.height - list.contentY)
    // Whether the newest message was in view before the list last changed its height: a list
    // laid out from the bottom keeps its top where it was when it gets shorter (the emoji panel
    // opening under it), which would push the newest message out of view.
    property bool showsNewest: true
    property real settledHeight: 0

    signal loadOlderRequested
    signal mediaTapped(string messageId, int index)
    signal phoneActivated(string number)
    signal resendRequested(string messageId)

    function scrollToNewest() {
        toNewest.stop();
        list.positionViewAtBeginning();
    }

    // Glides to the newest message: the end is where the list would jump to; rows laid out on
    // the way may move it, so the list settles there exactly when the glide ends.
    function glideToNewest() {
        const from = list.contentY;
        list.positionViewAtBeginning();
        const to = list.contentY;
        list.contentY = from;
        toNewest.from = from;
        toNewest.to = to;
        toNewest.restart();
    }

    // The whole text of a long message, in a view of its own that lays out only the parts in
    // sight.
    function showWholeText(messageId: string) {
        wholeText.active = true;
        (wholeText.item as WholeMessageView).show(root.messageModel.fullText(messageId));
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
        // Rows are recycled as they scroll out and back in: each row resets what belongs
        // to its message (attachments, selection) when it is parked and reused.
        reuseItems: true
        ScrollBar.vertical: ScrollBar {}
        onAtYBeginningChanged: root.askOlder()
        onCountChanged: older.restart()
        onContentYChanged: {
            // A move made by a change of height is not the agent's.
            if (list.height === root.settledHeight)
                root.showsNewest = root.distanceFromNewest < 4;
        }
        onHeightChanged: {
            root.settledHeight = list.height;
            if (root.showsNewest)
                root.scrollToNewest();
        }

        // Not a bound component: Qt 6.4 refuses to make the bound components of a recycled row.
        // qmllint disable unqualified
        delegate: Item {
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
            required property bool truncated

            // Off the screen, waiting to be reused: it keeps its last message's values meanwhile.
            property bool pooled: false

            // The lookups of an unbound row read null while the page is taken down.
            width: list ? list.width : 0
            implicitHeight: message.implicitHeight + (failedRow.active ? failedRow.implicitHeight + 2 : 0)

            // A tap on the conversation takes the keyboard focus from the input, as a messenger
            // does; the press still reaches the bubbles (selection, links, attachments), and a
            // drag still scrolls the list.
            TapHandler {
                gesturePolicy: TapHandler.DragThreshold
                onTapped: root.forceActiveFocus()
            }

            ListView.onPooled: {
                row.pooled = true;
                message.park();
            }
            ListView.onReused: {
                row.pooled = false;
                message.unpark();
            }

            MessageRow {
                id: message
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
                mediaTappable: root ? root.mediaTappable : false
                truncated: row.truncated
                onShowMoreRequested: root.showWholeText(row.messageId)
                onMediaTappedAt: index => root.mediaTapped(row.messageId, index)
                onPhoneActivated: number => root.phoneActivated(number)
            }
            Loader {
                id: failedRow
                active: row.failed && !row.pooled
                visible: active
                anchors.right: parent.right
                anchors.rightMargin: 12
                y: message.implicitHeight + 2
                sourceComponent: Row {
                    objectName: "failedRow"
                    spacing: 6
                    PlainText {
                        text: qsTr("Not sent")
                        font.pixelSize: 12
                        color: AppColors.red
                    }
                    PlainText {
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
        // qmllint enable unqualified
    }

    Loader {
        id: wholeText
        active: false
        sourceComponent: WholeMessageView {
            onPhoneActivated: number => root.phoneActivated(number)
        }
    }

    NumberAnimation {
        id: toNewest
        target: list
        property: "contentY"
        duration: 300
        easing.type: Easing.InOutQuad
        onFinished: list.positionViewAtBeginning()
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
        onClicked: root.glideToNewest()
    }
}
