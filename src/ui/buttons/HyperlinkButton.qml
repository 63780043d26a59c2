import QtQuick
import QtQuick.Controls
import Telvano

// One line of link text, underlined unless hovered; the tooltip shows the address and a tap
// opens it.
Text {
    id: root

    property string url
    property real fontSize: Styles.mediumFontSize
    readonly property bool hovered: hover.hovered

    signal openFailed(string url)

    font.pixelSize: root.fontSize
    font.underline: !root.hovered
    color: AppColors.green
    elide: Text.ElideRight
    maximumLineCount: 1
    wrapMode: Text.NoWrap

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: {
            if (!Qt.openUrlExternally(root.url)) {
                SnackBars.alert(root, qsTr("Could not launch ") + root.url, {});
                root.openFailed(root.url);
            }
        }
    }
    ToolTip.visible: root.hovered && root.url.length > 0
    ToolTip.text: root.url
}
