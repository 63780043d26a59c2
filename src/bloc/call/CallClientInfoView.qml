import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.Core

// The client card: the caller's name with a copy button for the number, the organisations,
// the call's status and its running time, in white.
ColumnLayout {
    id: root

    required property voipCall call

    spacing: 6

    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 14
        PlainText {
            objectName: "callName"
            Layout.maximumWidth: Styles.dialerWidth - 48
            text: root.call.name
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 18
            lineHeight: 1.2
            elide: Text.ElideRight
        }
        ToolButton {
            objectName: "copyNumber"
            visible: root.call.valid
            implicitWidth: 28
            implicitHeight: 28
            padding: 0
            Accessible.name: qsTr("Number copied to clipboard")
            contentItem: MaterialIcon {
                text: "\ue14d" // content_copy
                size: 16
                color: "white"
            }
            onClicked: {
                clipboard.text = CoreViewRules.clearedNumber(root.call.number);
                clipboard.selectAll();
                clipboard.copy();
                SnackBars.info(root, qsTr("Number copied to clipboard"));
            }
        }
    }
    PlainText {
        objectName: "callOrganizations"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        visible: root.call.organizations.length > 0
        text: StrHelper.ellipsis(30, root.call.organizations)
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 14
        font.weight: Font.Light
        HoverHandler {
            id: organizationsHover
        }
        // The CRM's organisation names, shown as written.
        PlainToolTip {
            objectName: "callOrganizationsTip"
            shown: organizationsHover.hovered
            text: root.call.organizations
        }
    }
    PlainText {
        objectName: "callStatus"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: root.call.statusText
        color: "white"
        font.pixelSize: 16
    }
    PlainText {
        objectName: "callDuration"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: root.call.timerText
        color: "white"
        font.pixelSize: Styles.mediumFontSize
        font.weight: Font.Medium
    }
    // The clipboard is reached through a text editor that is never shown.
    TextEdit {
        id: clipboard
        textFormat: TextEdit.PlainText
        visible: false
    }
}
