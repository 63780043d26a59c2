import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Volubio

// The title of a dialogue: the client's name (whole name as tooltip) and, when known, the
// phone in a muted colour; a long press on the phone copies it.
ColumnLayout {
    id: root

    required property string name
    property string phone

    signal phoneCopied

    spacing: 0

    // A name too long for the bar ends in an ellipsis; once the agent starts selecting it,
    // the selectable text shows in its place (scrolling with the selection) until the focus
    // leaves it.
    Item {
        Layout.fillWidth: true
        implicitHeight: title.implicitHeight
        TextEdit {
            id: title
            objectName: "dialogName"
            anchors.fill: parent
            readOnly: true
            selectByMouse: true
            text: root.name
            textFormat: TextEdit.PlainText
            font.pixelSize: Styles.largeFontSize
            font.weight: Font.DemiBold
            color: AppColors.nearBlack
            clip: true
            opacity: title.activeFocus ? 1 : 0
            onActiveFocusChanged: {
                if (!title.activeFocus)
                    title.deselect();
            }
            HoverHandler {
                id: titleHover
            }
            // The client's name as it stands: markup in it stays text.
            PlainToolTip {
                objectName: "dialogNameTip"
                shown: titleHover.hovered
                delay: 800
                text: root.name
            }
        }
        PlainText {
            objectName: "dialogNameShown"
            anchors.fill: parent
            visible: !title.activeFocus
            text: root.name
            textFormat: Text.PlainText
            font: title.font
            color: title.color
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    TextEdit {
        id: phoneText
        objectName: "dialogPhone"
        visible: root.phone.length > 0
        readOnly: true
        selectByMouse: true
        text: ChatHeader.displayPhone(root.phone)
        textFormat: TextEdit.PlainText
        font.pixelSize: Styles.mediumFontSize
        color: AppColors.grey
        TapHandler {
            onLongPressed: {
                ChatHeader.copyToClipboard(ChatHeader.copiedPhone(root.phone));
                copied.restart();
            }
        }
        Timer {
            // after the current frame
            id: copied
            interval: 0
            onTriggered: {
                SnackBars.info(phoneText, qsTr("Number copied to clipboard"));
                root.phoneCopied();
            }
        }
    }
}
