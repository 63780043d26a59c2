pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Messenger

// The loaded list: the queue bar, the three tabs (all, SMS, the web chat and the other
// messengers) and the dialogues of the selected tab. The tab lives here only, so the list
// starts again on "All" each time the messengers tab is shown.
Item {
    id: root

    required property messengerState listState
    readonly property list<messengerDialogItem> shown: tabs.currentIndex === 1 ? root.listState.smsDialogs : tabs.currentIndex === 2 ? root.listState.chatDialogs : root.listState.dialogs

    signal takeDialog
    signal dialogTapped(messengerDialogItem dialog)
    signal closeRequested(messengerDialogItem dialog)
    signal transferRequested(messengerDialogItem dialog)

    Rectangle {
        anchors.fill: parent
        color: "white"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        MessengerTakeDialogBar {
            Layout.fillWidth: true
            count: root.listState.dialogsWithoutManager
            isLoading: root.listState.isDataLoading
            onTakeDialog: root.takeDialog()
        }

        TabBar {
            id: tabs
            objectName: "messengerTabs"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 4
            spacing: 6
            background: Item {}
            // The pills without the Material underline.
            contentItem: ListView {
                model: tabs.contentModel
                currentIndex: tabs.currentIndex
                spacing: tabs.spacing
                orientation: ListView.Horizontal
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.AutoFlickIfNeeded
                snapMode: ListView.SnapToItem
            }
            onCurrentIndexChanged: list.keptY = 0
            MessengerTabButton {
                objectName: "messengerTabAll"
                text: qsTr("All")
            }
            MessengerTabButton {
                objectName: "messengerTabSms"
                text: "SMS"
            }
            MessengerTabButton {
                objectName: "messengerTabChat"
                text: qsTr("Quorvanta Chat")
            }
        }

        ListView {
            id: list
            objectName: "messengerDialogList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.shown
            // Every change of the list (a message, a new dialogue) is a new model, which
            // would scroll back to the top; the agent's place in the list is kept instead.
            property real keptY: 0
            onMovementEnded: list.keptY = list.contentY - list.originY
            onModelChanged: {
                if (list.keptY > 0)
                    keepPlace.start();
            }
            // Rows leaving the screen are kept and handed the next dialogue instead of being
            // made anew: scrolling a long list made and destroyed a screen of rows per frame.
            reuseItems: true
            ScrollBar.vertical: ScrollBar {
                id: bar
                policy: ScrollBar.AsNeeded
                onPressedChanged: {
                    if (!bar.pressed)
                        list.keptY = list.contentY - list.originY;
                }
            }
            delegate: MessengerDialogTile {
                id: row
                required property messengerDialogItem modelData
                required property int index
                width: list.width
                dialog: row.modelData
                objectName: "messengerTile_" + row.dialog.id
                showSeparator: row.index < list.count - 1
                onTapped: root.dialogTapped(row.dialog)
                onCloseRequested: root.closeRequested(row.dialog)
                onTransferRequested: root.transferRequested(row.dialog)
                // A parked row is hidden (no search of the shown rows finds it) and its menu
                // closed, so that no other dialogue's menu shows on the row that comes back.
                ListView.onPooled: {
                    row.visible = false;
                    row.closeMenu();
                }
                ListView.onReused: row.visible = true
            }
        }
    }

    Timer {
        id: keepPlace
        interval: 0
        onTriggered: list.contentY = list.originY + Math.min(list.keptY, Math.max(0, list.contentHeight - list.height))
    }

    EmptyPage {
        objectName: "messengerEmpty"
        anchors.fill: parent
        anchors.topMargin: list.y
        visible: root.shown.length === 0
        key: "empty_messengers"
    }
}
