import QtQuick
import QtQuick.Controls
import Telvano.Ui

// One line of link text, underlined unless hovered; the tooltip shows the address and a tap
// opens it (a link that cannot be opened shows "Could not launch " and the address).
PlainText {
    id: root

    property string url
    property real fontSize: Styles.mediumFontSize
    readonly property bool hovered: hover.hovered

    // Page titles and link names come from outside: shown as written.
    textFormat: Text.PlainText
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
        onTapped: Links.open(root, root.url)
    }
    // The address comes from outside (a visitor's page, a CRM's link): shown as written.
    PlainToolTip {
        objectName: "hyperlinkTip"
        shown: root.hovered && root.url.length > 0
        text: root.url
    }
}
