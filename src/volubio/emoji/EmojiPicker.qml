pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Volubio

// The emoji panel under a chat's input: search bar, a grid of ten columns, the category
// bar with the recent tab first and a backspace button. A chosen emoji goes into `input`
// at its cursor, and the input takes the focus back so the agent keeps typing. A long
// press on an emoji with skin tones offers its five variants.
Rectangle {
    id: root

    required property TextEdit input
    property color accent: AppColors.green
    readonly property int columns: 10

    implicitHeight: 256
    color: "white"

    function choose(emoji: string) {
        root.input.insert(root.input.cursorPosition, emoji);
        emojis.addRecent(emoji);
        root.input.forceActiveFocus();
    }

    function showCategory(category: int) {
        search.clear();
        emojis.category = category;
        grid.positionViewAtBeginning();
    }

    function backspace() {
        const end = root.input.cursorPosition;
        root.input.remove(EmojiText.previousCharacterStart(root.input.text, end), end);
        root.input.forceActiveFocus();
    }

    EmojiModel {
        id: emojis
        searchText: search.text
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TextField {
            id: search
            objectName: "emojiSearch"
            Layout.fillWidth: true
            Layout.margins: 6
            Layout.preferredHeight: 36
            placeholderText: qsTr("Search")
            leftPadding: 34
            topPadding: 0
            bottomPadding: 0
            verticalAlignment: TextInput.AlignVCenter
            font.pixelSize: 14
            background: Rectangle {
                radius: 18
                color: "#FFEBEFF2"
                MaterialIcon {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\ue8b6" // search
                    size: 18
                    color: AppColors.grey
                }
            }
        }

        GridView {
            id: grid
            objectName: "emojiGrid"
            // The cell under the pointer: one tooltip names it, instead of one made per cell.
            property Item hoveredCell: null
            property string hoveredName: ""
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: emojis
            cellWidth: width / root.columns
            cellHeight: Math.min(cellWidth, 40)
            boundsBehavior: Flickable.StopAtBounds
            // The cells hold nothing of their own: a search or a tab recycles them.
            reuseItems: true
            ScrollBar.vertical: ScrollBar {}

            delegate: ItemDelegate {
                id: cell
                required property int index
                required property string emoji
                required property string name
                required property bool hasSkinTone
                width: grid.cellWidth
                height: grid.cellHeight
                padding: 0
                hoverEnabled: true
                onHoveredChanged: {
                    if (cell.hovered) {
                        grid.hoveredCell = cell;
                        grid.hoveredName = cell.name;
                    } else if (grid.hoveredCell === cell) {
                        grid.hoveredCell = null;
                        grid.hoveredName = "";
                    }
                }
                contentItem: PlainText {
                    text: cell.emoji
                    font.family: "Noto Color Emoji"
                    font.pixelSize: Math.min(24, grid.cellHeight * 0.7)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.choose(cell.emoji)
                onPressAndHold: {
                    if (cell.hasSkinTone)
                        tones.openFor(cell, emojis.tonesOf(cell.index));
                }
                Rectangle {
                    visible: cell.hasSkinTone
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 3
                    width: 4
                    height: 4
                    radius: 2
                    color: "#FFBDBDBD"
                }
            }

            PlainToolTip {
                parent: grid.hoveredCell ? grid.hoveredCell : grid
                shown: grid.hoveredName.length > 0
                delay: 600
                text: grid.hoveredName
            }

            PlainText {
                objectName: "noRecents"
                anchors.centerIn: parent
                visible: grid.count === 0 && emojis.category === -1 && search.text.length === 0
                text: "No Recents"
                color: "#FFBDBDBD"
                font.pixelSize: 20
            }
            PlainText {
                anchors.centerIn: parent
                visible: grid.count === 0 && search.text.length > 0
                text: qsTr("No emoji found")
                color: "#FFBDBDBD"
                font.pixelSize: 16
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: "#FFEDEDED"
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: false
            Layout.preferredHeight: 46
            spacing: 0

            Repeater {
                // access_time, tag_faces, pets, fastfood, directions_car, videogame_asset,
                // lightbulb_outline, favorite_border
                model: ["\ue192", "\ue420", "\ue91d", "\ue57a", "\ue531", "\ue338", "\ue90f", "\ue87e"]
                delegate: Item {
                    id: tab
                    required property int index
                    required property string modelData
                    readonly property bool selected: emojis.category === tab.index - 1
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    objectName: "emojiTab" + tab.index

                    MaterialIcon {
                        anchors.centerIn: parent
                        text: tab.modelData
                        size: 20
                        color: tab.selected ? root.accent : AppColors.grey
                        Behavior on color {
                            ColorAnimation {
                                duration: 300
                            }
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: parent.width * 0.6
                        height: 2
                        radius: 1
                        color: root.accent
                        opacity: tab.selected ? 1 : 0
                        Behavior on opacity {
                            NumberAnimation {
                                duration: 300
                            }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.showCategory(tab.index - 1)
                    }
                }
            }

            ToolButton {
                objectName: "emojiBackspace"
                Layout.preferredWidth: 46
                Layout.fillHeight: true
                flat: true
                focusPolicy: Qt.NoFocus
                contentItem: MaterialIcon {
                    text: "\ue14a" // backspace
                    size: 20
                    color: AppColors.grey
                }
                onClicked: root.backspace()
            }
        }
    }

    Popup {
        id: tones
        objectName: "skinTones"
        property var variants: []
        padding: 4
        background: Rectangle {
            color: "white"
            radius: 6
            border.color: "#FFE0E0E0"
        }

        function openFor(cell: Item, list: var) {
            tones.variants = list;
            const at = cell.mapToItem(root, 0, 0);
            tones.x = Math.max(0, Math.min(root.width - 6 * cell.width, at.x - 2 * cell.width));
            tones.y = Math.max(0, at.y - cell.height - 10);
            tones.open();
        }

        Row {
            Repeater {
                model: tones.variants
                delegate: ItemDelegate {
                    id: tone
                    required property string modelData
                    width: grid.cellWidth
                    height: grid.cellHeight
                    padding: 0
                    contentItem: PlainText {
                        text: tone.modelData
                        font.family: "Noto Color Emoji"
                        font.pixelSize: Math.min(24, grid.cellHeight * 0.7)
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: {
                        tones.close();
                        root.choose(tone.modelData);
                    }
                }
            }
        }
        Rectangle {
            // the grey indicator under the base emoji
            anchors.bottom: parent.bottom
            x: 4
            width: grid.cellWidth
            height: 2
            color: "#FFBDBDBD"
        }
    }
}
