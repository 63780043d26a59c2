import QtQuick
import QtQuick.Layouts
import Telvano.Ui

// A bar across the header under the title: a picture (or an icon glyph) and a label
// centred on a colour.
Rectangle {
    id: root

    required property string label
    property string picture
    // A Material icon drawn in the text colour, where the bar has no picture of its own.
    property string glyph
    property color textColor: "white"

    signal tapped

    implicitHeight: 30
    color: "#FFCC561E"

    RowLayout {
        anchors.centerIn: parent
        spacing: 6
        SvgPicture {
            visible: root.picture.length > 0
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            source: root.picture
            fit: SvgPicture.Contain
        }
        MaterialIcon {
            visible: root.picture.length === 0 && root.glyph.length > 0
            text: root.glyph
            size: 20
            color: root.textColor
        }
        PlainText {
            text: root.label
            color: root.textColor
            font.pixelSize: Styles.mediumFontSize
            font.weight: Font.Medium
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
