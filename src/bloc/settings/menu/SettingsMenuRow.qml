import QtQuick
import QtQuick.Layouts
import Telvano.Ui

// One row of the settings menu: the icon, the title and an empty end column in the
// proportions 2 : 8 : 2, with a thin line under it.
Item {
    id: root

    property string title
    property string glyph
    property string iconFont: Styles.qevIcons

    signal activated

    Layout.fillWidth: true
    implicitHeight: Math.max(label.implicitHeight, icon.implicitHeight) + 32

    Rectangle {
        anchors.fill: parent
        color: tap.pressed ? AppColors.black12 : (hover.hovered ? AppColors.searchBackground : "white")
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: AppColors.black12
    }

    PlainText {
        id: icon
        x: 8
        width: (root.width - 16) * 2 / 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.glyph
        font.family: root.iconFont
        font.pixelSize: Math.max(18, Math.min(32, Styles.displayWidth * 0.07))
        color: AppColors.black60
        horizontalAlignment: Text.AlignHCenter
        renderType: Text.QtRendering
    }
    PlainText {
        id: label
        objectName: "settingsMenuRowTitle"
        x: 8 + (root.width - 16) * 2 / 12
        width: (root.width - 16) * 8 / 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        font.family: Styles.openSans
        font.pixelSize: Styles.largeFontSize
        font.weight: Font.Normal
        font.letterSpacing: 0.15
        color: AppColors.black85
        elide: Text.ElideRight
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        id: tap
        onTapped: root.activated()
    }
}
