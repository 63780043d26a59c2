pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Volubio

// The whole text of a message too long for its bubble: selectable, with its links, and
// "Copy all". The text is shown in parts laid out as they scroll into sight, so a text of
// any length opens and scrolls without holding up the window.
Popup {
    id: root

    objectName: "wholeMessageView"

    property string text

    signal phoneActivated(string number)

    function show(text: string) {
        root.text = text;
        parts.positionViewAtBeginning();
        root.open();
    }

    parent: Overlay.overlay
    modal: true
    anchors.centerIn: Overlay.overlay
    width: parent ? Math.min(640, parent.width - 24) : 400
    height: parent ? parent.height - 48 : 600
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        radius: 12
        color: "white"
    }
    onClosed: root.text = ""

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: qsTr("Whole message")
                textFormat: Text.PlainText
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: AppColors.nearBlack
                elide: Text.ElideRight
            }
            Button {
                objectName: "copyWholeMessage"
                text: qsTr("Copy all")
                flat: true
                Material.foreground: AppColors.green
                onClicked: {
                    ChatHeader.copyToClipboard(root.text);
                    SnackBars.info(parts, qsTr("Message copied to clipboard"));
                }
            }
            ToolButton {
                objectName: "closeWholeMessage"
                contentItem: MaterialIcon {
                    text: "\ue5cd" // close
                    size: 22
                    color: AppColors.nearBlack
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.close()
            }
        }

        ListView {
            id: parts
            objectName: "wholeMessageParts"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: MessageText.parts(root.text)
            ScrollBar.vertical: ScrollBar {}
            delegate: TextEdit {
                id: part
                required property string modelData
                width: ListView.view ? ListView.view.width - 12 : 0
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.RichText
                text: "<style>a { color: " + AppColors.green + "; }</style>" + styled.styledText
                color: AppColors.nearBlack
                selectionColor: AppColors.textSelection
                font.pixelSize: 15
                onLinkActivated: link => {
                    if (!MessageText.openLink(part, link) && MessageText.phoneOf(link).length > 0)
                        root.phoneActivated(MessageText.phoneOf(link));
                }
                StyledMessageText {
                    id: styled
                    text: part.modelData
                }
                HoverHandler {
                    cursorShape: part.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
                }
            }
        }
    }
}
