import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Telvano.Ui

// A filled button of the debug page: an icon and a label; while `busy` it is disabled and
// shows a small white spinner instead of its icon.
Button {
    id: root

    property string glyph
    property color fillColor: AppColors.green
    property bool busy: false

    enabled: !root.busy
    highlighted: true
    Material.accent: root.fillColor
    Material.background: root.fillColor
    Material.foreground: "white"
    implicitHeight: 48
    font.family: Styles.openSans
    font.pixelSize: Styles.mediumFontSize
    font.capitalization: Font.MixedCase

    contentItem: RowLayout {
        spacing: 8
        Item {
            Layout.fillWidth: true
        }
        Item {
            implicitWidth: 20
            implicitHeight: 20
            MaterialIcon {
                anchors.centerIn: parent
                visible: !root.busy
                text: root.glyph
                size: 20
                color: "white"
            }
            BusyIndicator {
                anchors.centerIn: parent
                width: 24
                height: 24
                padding: 0
                visible: root.busy
                running: root.busy
                Material.accent: "white"
            }
        }
        PlainText {
            text: root.text
            font: root.font
            color: "white"
            elide: Text.ElideRight
        }
        Item {
            Layout.fillWidth: true
        }
    }
    background: Rectangle {
        radius: 8
        color: root.fillColor
        opacity: root.enabled ? (root.down ? 0.85 : 1) : 0.6
    }
}
