import QtQuick
import QtQuick.Controls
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

    TextEdit {
        id: title
        objectName: "dialogName"
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        text: root.name
        font.pixelSize: Styles.largeFontSize
        font.weight: Font.DemiBold
        color: AppColors.nearBlack
        clip: true
        HoverHandler {
            id: titleHover
        }
        ToolTip.visible: titleHover.hovered
        ToolTip.delay: 800
        ToolTip.text: root.name
    }
    TextEdit {
        id: phoneText
        objectName: "dialogPhone"
        visible: root.phone.length > 0
        readOnly: true
        selectByMouse: true
        text: ChatHeader.displayPhone(root.phone)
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
