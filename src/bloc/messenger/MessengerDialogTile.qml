import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Messenger

// One open dialogue: the channel's picture, the customer's name with the time of the last
// message, and the last message (the agent's own or a colleague's marked in green) with the
// unread count. A tap opens the chat; the menu (right click or the button shown on hover)
// closes or transfers the dialogue.
Item {
    id: root

    property messengerDialogItem dialog
    property bool showSeparator: true
    readonly property bool hasUnread: root.dialog.unreadCount > 0
    readonly property string prefix: root.dialog.isFromManager ? (root.dialog.transferredByFio.length > 0 ? root.dialog.transferredByFio + ": " : qsTr("You: ")) : ""
    readonly property string preview: root.dialog.lastMessageMediaType.length > 0 ? (Translations.language.length >= 0 ? Translations.translate(root.dialog.lastMessageMediaType) : "") : root.dialog.lastMessagePreview

    readonly property bool menuOpen: menuLoader.item !== null && (menuLoader.item as Menu).visible

    signal tapped
    signal closeRequested
    signal transferRequested

    // The menu is made at its first use: a menu in every row made each row several times
    // dearer to create, which showed when a long list was scrolled.
    function openMenu(at: Item) {
        menuLoader.active = true;
        const menu = menuLoader.item as Menu;
        if (at)
            menu.popup(at, 0, at.height);
        else
            menu.popup();
    }

    function closeMenu() {
        menuLoader.active = false;
    }

    // The preview is styled text (for the green prefix); the customer's words stay plain.
    function plain(text: string): string {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
    }

    implicitHeight: Math.max(72, texts.implicitHeight + 24)

    Rectangle {
        anchors.fill: parent
        color: tap.pressed ? "#EDEDED" : hover.hovered || root.menuOpen ? "#F5F5F5" : "white"
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        id: tap
        acceptedButtons: Qt.LeftButton
        onTapped: root.tapped()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: root.openMenu(null)
    }

    SvgPicture {
        objectName: "dialogChannel"
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        source: AppIcons.messenger(root.dialog.channel)
        fit: SvgPicture.Contain
    }

    ColumnLayout {
        id: texts
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 72
        anchors.rightMargin: 16
        spacing: 2

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            PlainText {
                objectName: "dialogName"
                Layout.fillWidth: true
                text: root.dialog.name
                textFormat: Text.PlainText
                color: AppColors.nearBlack
                font.family: Styles.openSans
                font.pixelSize: Styles.largeFontSize
                font.weight: root.hasUnread ? Font.DemiBold : Font.Normal
                font.letterSpacing: 0.15
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            PlainText {
                objectName: "dialogTime"
                visible: !moreButton.active
                text: root.dialog.lastMessageTime
                color: root.hasUnread ? AppColors.green : AppColors.grey
                font.family: Styles.openSans
                font.pixelSize: Styles.smallFontSize
                font.letterSpacing: 0.25
            }
            // The menu's button is made while the pointer is on the row (or its menu is
            // open): a button in every row made rows much dearer to create as a long list
            // scrolled.
            Loader {
                id: moreButton
                active: hover.hovered || root.menuOpen
                visible: moreButton.active
                Layout.preferredWidth: 28
                Layout.preferredHeight: 22
                // Not a bound component: Qt 6.4's Loader makes none; the linter then does not follow this
                // file's ids into it.
                // qmllint disable unqualified
                sourceComponent: ToolButton {
                    id: button
                    objectName: "dialogMenuButton"
                    padding: 0
                    topInset: 0
                    bottomInset: 0
                    contentItem: PlainText {
                        text: "\ue5d4" // more_vert
                        font.family: Styles.materialIcons
                        font.pixelSize: 20
                        color: AppColors.black60
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: root.openMenu(moreButton)
                    PlainToolTip {
                        shown: button.hovered
                        text: qsTr("More")
                    }
                }
                // qmllint enable unqualified
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            PlainText {
                objectName: "dialogLastMessage"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                textFormat: Text.StyledText
                text: (root.prefix.length > 0 ? "<font color=\"#4BAE50\">" + root.plain(root.prefix) + "</font>" : "") + root.plain(root.preview)
                color: AppColors.black60
                font.family: Styles.openSans
                font.pixelSize: Styles.mediumFontSize
                lineHeight: 1.4
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Rectangle {
                objectName: "dialogUnread"
                Layout.alignment: Qt.AlignVCenter
                visible: root.hasUnread
                implicitWidth: Math.max(22, unread.implicitWidth + 12)
                implicitHeight: 22
                radius: height / 2
                color: AppColors.green
                PlainText {
                    id: unread
                    anchors.centerIn: parent
                    text: root.dialog.unreadCount
                    color: "white"
                    font.family: Styles.openSans
                    font.pixelSize: Styles.mediumFontSize
                    font.weight: Font.DemiBold
                }
            }
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 72
        anchors.rightMargin: 16
        height: 1
        visible: root.showSeparator
        color: AppColors.black12
    }

    Loader {
        id: menuLoader
        active: false
        // Not a bound component: Qt 6.4's Loader makes none; the linter then does not follow this
        // file's ids into it.
        // qmllint disable unqualified
        sourceComponent: Menu {
            objectName: "dialogMenu"
            MenuItem {
                objectName: "dialogMenuTransfer"
                text: qsTr("Transfer dialog")
                onTriggered: root.transferRequested()
            }
            MenuItem {
                objectName: "dialogMenuClose"
                text: qsTr("Close dialog")
                onTriggered: root.closeRequested()
            }
        }
        // qmllint enable unqualified
    }
}
