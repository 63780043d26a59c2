import QtQuick
import QtQuick.Layouts
import Telvano.Ui

// A full-width coloured banner for lasting problems: white icon, a gap of 10, white text.
Rectangle {
    id: root

    property string text
    property string icon: "\ue8b8" // Material code point; settings by default

    implicitHeight: content.implicitHeight + 20
    color: AppColors.warning

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10
        Item { Layout.fillWidth: true }
        PlainText {
            text: root.icon
            font.family: Styles.materialIcons
            font.pixelSize: 20
            color: "white"
        }
        PlainText {
            Layout.maximumWidth: root.width - 60
            text: Translations.language.length >= 0 ? Translations.translate(root.text) : ""
            color: "white"
            font.pixelSize: Styles.fontSizeMedium
            wrapMode: Text.Wrap
        }
        Item { Layout.fillWidth: true }
    }
}
