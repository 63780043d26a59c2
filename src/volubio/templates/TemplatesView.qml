pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Volubio

// The templates sheet's content: the header with the language filter, then a progress
// indicator while the templates load, the empty view when there are none, or the
// templates with their texts for the chosen language. A tapped text is `chosen`.
Rectangle {
    id: root

    required property templateResponse response
    required property bool loading

    signal chosen(string text)
    signal closeRequested

    // Every opening of the sheet starts on every language, at the top of the list.
    function reset() {
        templates.language = "all";
        list.positionViewAtBeginning();
    }

    implicitHeight: Styles.displayHeight / 2
    color: "white"
    radius: 10

    TemplatesModel {
        id: templates
        response: root.response
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 4
        spacing: 0

        TemplatesHeader {
            Layout.fillWidth: true
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            languages: root.response.languages
            selected: templates.language
            onLanguageSelected: language => templates.language = language
            onCloseRequested: root.closeRequested()
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: "#FFEDEDED"
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "templatesLoading"
                anchors.centerIn: parent
                running: root.loading
                visible: root.loading
            }
            TemplatesEmptyState {
                objectName: "templatesEmpty"
                anchors.centerIn: parent
                width: parent.width
                visible: !root.loading && root.response.isEmpty
            }
            ListView {
                id: list
                objectName: "templatesList"
                anchors.fill: parent
                visible: !root.loading && !root.response.isEmpty
                clip: true
                model: templates
                spacing: 4
                ScrollBar.vertical: ScrollBar {}
                delegate: ColumnLayout {
                    id: entry
                    required property string name
                    required property list<string> texts
                    required property int index
                    width: list.width
                    spacing: 4
                    // A line between templates: a template without a name would otherwise
                    // read as more texts of the one above it.
                    Rectangle {
                        visible: entry.index > 0
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.preferredHeight: 1
                        color: AppColors.black12
                    }
                    PlainText {
                        visible: entry.name.length > 0
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        text: entry.name
                        textFormat: Text.PlainText
                        font.pixelSize: Styles.mediumFontSize
                        font.weight: Font.DemiBold
                        color: AppColors.nearBlack
                        elide: Text.ElideRight
                    }
                    Repeater {
                        model: entry.texts
                        delegate: ItemDelegate {
                            id: line
                            required property string modelData
                            objectName: "templateText"
                            Layout.fillWidth: true
                            implicitHeight: line.contentItem.implicitHeight + line.topPadding + line.bottomPadding
                            topPadding: 6
                            bottomPadding: 6
                            leftPadding: 16
                            rightPadding: 16
                            contentItem: PlainText {
                                text: line.modelData
                                textFormat: Text.PlainText
                                font.pixelSize: Styles.smallFontSize
                                color: Qt.rgba(0, 0, 0, 0.8)
                                maximumLineCount: 3
                                elide: Text.ElideRight
                                wrapMode: Text.Wrap
                            }
                            onClicked: root.chosen(line.modelData)
                        }
                    }
                }
            }
        }
    }
}
