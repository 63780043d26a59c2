import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Volubio

// The notice "File size limits apply" with a "Learn more" link whose tooltip lists the
// channel's limits.
Rectangle {
    id: root

    required property string integrationName

    implicitHeight: row.implicitHeight + 16
    radius: 6
    color: "#FFFFF8E1"

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        PlainText {
            Layout.fillWidth: true
            text: qsTr("File size limits apply")
            font.pixelSize: Styles.mediumFontSize
            color: AppColors.nearBlack
            maximumLineCount: 3
            elide: Text.ElideRight
            wrapMode: Text.Wrap
        }
        PlainText {
            id: more
            objectName: "learnMore"
            Layout.maximumWidth: root.width / 2
            text: qsTr("Learn more")
            color: AppColors.green
            font.underline: true
            font.pixelSize: Styles.mediumFontSize
            horizontalAlignment: Text.AlignRight
            maximumLineCount: 2
            wrapMode: Text.Wrap
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: tip.open()
            }
            ToolTip {
                id: tip
                objectName: "limitsTip"
                y: -height - 6
                timeout: 10000
                contentItem: PlainText {
                    objectName: "limitsTipText"
                    textFormat: Text.StyledText
                    color: "white"
                    font.pixelSize: Styles.mediumFontSize
                    text: "<b>" + Translations.format(qsTr("Messenger File limits"), {
                        "title": Attachments.integrationTitle(root.integrationName)
                    }) + ":</b><br>" + qsTr("Images") + " - " + qsTr("up to") + " <b>" + Attachments.readableLimit(root.integrationName, "image") + "</b><br>" + (Attachments.listsVideoLimit(root.integrationName) ? qsTr("Video") + " - " + qsTr("up to") + " <b>" + Attachments.readableLimit(root.integrationName, "video") + "</b><br>" : "") + qsTr("Other files") + " - " + qsTr("up to") + " <b>" + Attachments.readableLimit(root.integrationName, "file") + "</b>"
                }
                background: Rectangle {
                    radius: 4
                    color: "#FF424242"
                }
            }
        }
    }
}
