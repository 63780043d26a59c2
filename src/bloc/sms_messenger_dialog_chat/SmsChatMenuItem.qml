import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// One entry of the SMS chat's actions menu: a Material glyph 20 space before the title,
// 48 high; `shown` false takes the entry out of the menu.
MenuItem {
    id: root

    property string glyph
    property bool shown: true

    visible: root.shown
    height: root.shown ? 48 : 0
    contentItem: RowLayout {
        spacing: 20
        MaterialIcon {
            text: root.glyph
            size: 20
            color: root.enabled ? AppColors.black60 : AppColors.grey
        }
        PlainText {
            Layout.fillWidth: true
            text: root.text
            font.pixelSize: Styles.mediumFontSize
            color: root.enabled ? AppColors.nearBlack : AppColors.grey
        }
    }
}
