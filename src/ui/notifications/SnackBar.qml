import QtQuick
import QtQuick.Layouts
import Telvano.Ui

// One snack bar fixed to the bottom edge, without elevation. Built and replaced by
// SnackBarHost; closes itself after `seconds` unless `persistent`.
Rectangle {
    id: root

    property string message
    property string link
    property string linkText
    property color background: AppColors.alertBackground
    property color textColor: "white"
    property string actionText
    property var actionHandler: null
    property bool dismissAction: false
    property bool showCloseIcon: false
    property int seconds: 4
    property bool persistent: false

    readonly property bool hasAction: typeof root.actionHandler === "function" && root.actionText.length > 0
    readonly property bool hasDismiss: !root.hasAction && root.dismissAction

    signal closed

    function close() {
        lifetime.stop();
        root.closed();
    }

    color: root.background
    implicitHeight: Math.max(48, row.implicitHeight + 28)

    Timer {
        id: lifetime
        interval: root.seconds * 1000
        running: !root.persistent
        onTriggered: root.close()
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 8

        PlainText {
            id: messageText
            objectName: "snackBarMessage"
            Layout.fillWidth: true
            textFormat: root.link.length > 0 ? Text.StyledText : Text.PlainText
            text: root.link.length > 0
                  ? root.htmlEscaped(root.message) + "<a href=\"" + root.htmlEscaped(root.link) + "\">" + root.htmlEscaped(root.linkText) + "</a>"
                  : root.message
            color: root.textColor
            linkColor: root.textColor
            wrapMode: Text.Wrap
            font.pixelSize: 14
            onLinkActivated: link => Links.open(root, link)
            HoverHandler {
                cursorShape: messageText.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
        }
        PlainText {
            objectName: "snackBarAction"
            visible: root.hasAction || root.hasDismiss
            text: root.hasAction ? root.actionText : qsTr("Dismiss")
            color: root.hasAction ? root.textColor : "white"
            font.pixelSize: 14
            font.weight: Font.Medium
            Layout.margins: 8
            TapHandler {
                onTapped: {
                    if (root.hasAction)
                    {
                        const run = root.actionHandler;
                        run();
                    }
                    root.close();
                }
            }
        }
        PlainText {
            objectName: "snackBarCloseIcon"
            visible: root.showCloseIcon
            text: "\ue5cd" // close
            font.family: Styles.materialIcons
            font.pixelSize: 20
            color: root.textColor
            Layout.margins: 8
            TapHandler {
                onTapped: root.close()
            }
        }
    }

    function htmlEscaped(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
    }
}
