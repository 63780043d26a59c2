pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// The attach sheet: files or response templates, each an icon over its label that turns
// green under the pointer. `chosen` carries the attachment source (1 files, 2 templates).
Popup {
    id: root

    signal chosen(int source)

    objectName: "attachSheet"
    modal: true
    parent: Overlay.overlay
    x: 0
    y: parent ? parent.height - root.height : 0
    width: parent ? parent.width : 400
    padding: 16
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        color: "white"
        radius: 10
    }

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0
        Repeater {
            model: [
                {
                    "source": 1,
                    "glyph": "\ue810",
                    "label": qsTr("Files")
                },
                {
                    "source": 2,
                    "glyph": "\ue80e",
                    "label": qsTr("Templates")
                }
            ]
            delegate: ItemDelegate {
                id: button
                required property var modelData
                objectName: "attachSource" + button.modelData.source
                Layout.fillWidth: true
                Layout.preferredHeight: 88
                contentItem: ColumnLayout {
                    spacing: 4
                    PlainText {
                        Layout.alignment: Qt.AlignHCenter
                        text: button.modelData.glyph
                        font.family: Styles.qevIcons
                        font.pixelSize: 32
                        color: button.hovered ? "#FF5FC464" : Qt.rgba(0, 0, 0, 0.75)
                        Behavior on color {
                            ColorAnimation {
                                duration: 200
                            }
                        }
                    }
                    PlainText {
                        Layout.alignment: Qt.AlignHCenter
                        text: button.modelData.label
                        font.pixelSize: Styles.mediumFontSize
                        color: "#FF979797"
                    }
                }
                onClicked: {
                    root.close();
                    root.chosen(button.modelData.source);
                }
            }
        }
    }
}
