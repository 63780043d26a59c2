import QtQuick
import QtQuick.Controls
import Telvano.Ui

// One key of the dial pad: a flat round button with the digit and its letters, or an icon.
// A tap and a long press both activate the key, unless it has a long press of its own
// (`ownLongPress`, zero's "+"): a finger that stays down a little long still presses the key.
AbstractButton {
    id: root

    property string digit: ""
    property string letters: ""
    property string glyph: ""
    property string picture: ""
    property string toolTip: ""
    property color keyColor: "#FFEEEEEE"
    property color glyphColor: AppColors.black85
    property bool flatKey: false
    property bool ownLongPress: false
    // The key's diameter: the dial pad's size, less where the pad has to fit a low window.
    property real keySize: Styles.buttonSizeDialPad
    readonly property real sizeRatio: Math.min(1, root.keySize / Styles.buttonSizeDialPad)

    signal activated
    signal longPressed

    implicitWidth: root.keySize
    implicitHeight: root.keySize
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    background: Rectangle {
        radius: width / 2
        color: root.flatKey ? "transparent" : root.keyColor
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "black"
            opacity: root.down ? 0.12 : root.hovered ? 0.05 : 0
        }
    }
    contentItem: Item {
        Column {
            anchors.centerIn: parent
            visible: root.digit.length > 0
            spacing: 0
            PlainText {
                anchors.horizontalCenter: parent.horizontalCenter
                // The font has no full-width asterisk: a larger plain one stands in.
                text: root.digit
                scale: root.digit === "*" ? 1.3 : 1
                font.family: Styles.roboto
                font.pixelSize: Math.round(Styles.fontSizeDialPad * Math.max(0.8, root.sizeRatio))
                color: AppColors.black85
            }
            PlainText {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.letters.length > 0
                text: root.letters
                font.family: Styles.roboto
                font.pixelSize: Styles.dialPadTextFontSize
                color: AppColors.black60
            }
        }
        MaterialIcon {
            anchors.centerIn: parent
            visible: root.glyph.length > 0
            text: root.glyph
            size: Math.round(28 * Math.max(0.8, root.sizeRatio))
            color: root.glyphColor
        }
        SvgPicture {
            anchors.centerIn: parent
            visible: root.picture.length > 0
            width: 30
            height: 30
            source: root.picture
        }
    }
    PlainToolTip {
        shown: root.hovered && root.toolTip.length > 0
        text: root.toolTip
    }
    onClicked: root.activated()
    onPressAndHold: {
        if (root.ownLongPress)
            root.longPressed();
        else
            root.activated();
    }
}
