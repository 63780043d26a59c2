pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Volubio

// The preview of the files chosen for sending: header with the add button, the count out
// of ten and the close button; the channel's limits; the refused-files notice; the files
// (one picture large, two pictures side by side, otherwise a list) and "Send". The whole
// popup takes dropped files.
Popup {
    id: root

    required property list<attachmentFile> files
    required property string integrationName
    property bool fileSizeExceeded: false

    signal addFilesRequested
    signal closeRequested
    signal sendRequested(var files)
    signal filesDropped(var files)
    signal removeRequested(int index)

    readonly property bool full: root.files.length >= Attachments.filesCountLimit
    readonly property int layoutKind: root.files.length === 1 && root.files[0].isRenderImage ? 1 : root.files.length === 2 && root.files[0].isRenderImage && root.files[1].isRenderImage ? 2 : 3

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(480, (parent ? parent.width : 480) - 32)
    topMargin: 32
    bottomMargin: 32
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        radius: 12
        color: "white"
    }

    AttachmentDropArea {
        objectName: "previewDropArea"
        anchors.fill: parent
        implicitHeight: column.implicitHeight + 32
        onFilesDropped: files => root.filesDropped(files)

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 16
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                ToolButton {
                    objectName: "addFiles"
                    visible: !root.full
                    contentItem: MaterialIcon {
                        text: "\ue147" // add_circle
                        color: AppColors.green
                    }
                    onClicked: root.addFilesRequested()
                }
                Item {
                    visible: root.full
                    implicitWidth: 24
                }
                PlainText {
                    objectName: "selectedCount"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    textFormat: Text.StyledText
                    font.pixelSize: Styles.largeFontSize
                    font.weight: Font.DemiBold
                    color: AppColors.nearBlack
                    text: qsTr("Selected") + " " + (root.full ? "<font color=\"#FFD32F2F\">" : "") + root.files.length + "/" + Attachments.filesCountLimit + (root.full ? "</font>" : "")
                }
                ToolButton {
                    objectName: "closePreview"
                    contentItem: MaterialIcon {
                        text: "\ue5cd" // close
                        color: AppColors.grey
                    }
                    onClicked: root.closeRequested()
                }
            }
            SizeLimitsLabel {
                Layout.fillWidth: true
                Layout.topMargin: 4
                integrationName: root.integrationName
            }
            RowLayout {
                objectName: "tooLargeNotice"
                visible: root.fileSizeExceeded
                Layout.topMargin: 8
                Layout.alignment: Qt.AlignHCenter
                spacing: 4
                MaterialIcon {
                    text: "\ue000" // error
                    size: 16
                    color: AppColors.red
                }
                PlainText {
                    text: qsTr("Some files are too large and will not be sent")
                    color: AppColors.red
                    font.pixelSize: Styles.mediumFontSize
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                }
            }

            AttachmentThumb {
                objectName: "singlePreview"
                visible: root.layoutKind === 1
                Layout.topMargin: 8
                Layout.fillWidth: true
                Layout.preferredHeight: 260
                Layout.minimumHeight: 100
                file: root.files.length > 0 ? root.files[0] : Attachments.emptyFile()
            }

            RowLayout {
                objectName: "doublePreview"
                visible: root.layoutKind === 2
                Layout.topMargin: 8
                Layout.fillWidth: true
                Layout.preferredHeight: 200
                spacing: 8
                Repeater {
                    model: root.layoutKind === 2 ? root.files : []
                    delegate: Item {
                        id: half
                        required property int index
                        required property attachmentFile modelData
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        AttachmentThumb {
                            anchors.fill: parent
                            file: half.modelData
                        }
                        TrashButton {
                            objectName: "trash" + half.index
                            anchors.top: parent.top
                            anchors.right: parent.right
                            anchors.margins: 8
                            onTapped: root.removeRequested(half.index)
                        }
                    }
                }
            }

            ListView {
                id: list
                objectName: "fileList"
                visible: root.layoutKind === 3
                Layout.topMargin: 8
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, 320)
                clip: true
                spacing: 8
                boundsBehavior: Flickable.StopAtBounds
                model: root.layoutKind === 3 ? root.files : []
                delegate: RowLayout {
                    id: line
                    required property int index
                    required property attachmentFile modelData
                    width: list.width
                    spacing: 12
                    AttachmentThumb {
                        Layout.preferredWidth: 50
                        Layout.preferredHeight: 50
                        file: line.modelData
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        PlainText {
                            Layout.fillWidth: true
                            text: line.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            font.pixelSize: Styles.mediumFontSize
                            color: AppColors.nearBlack
                        }
                        PlainText {
                            text: line.modelData.readableSize
                            font.pixelSize: Styles.smallFontSize
                            color: AppColors.grey
                        }
                    }
                    TrashButton {
                        objectName: "trash" + line.index
                        visible: root.files.length >= 2
                        color: "#FFF5F5F5"
                        onTapped: root.removeRequested(line.index)
                    }
                }
            }

            Button {
                objectName: "sendFiles"
                Layout.topMargin: 12
                Layout.fillWidth: true
                highlighted: true
                Material.background: AppColors.green
                text: qsTr("Send")
                onClicked: root.sendRequested(root.files)
            }
        }
    }
}
