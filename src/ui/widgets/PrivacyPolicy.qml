import QtQuick
import Telvano.Ui

// The consent paragraph of the sign-in page with its three links.
PlainText {
    id: root

    property string termsUrl
    property string privacyUrl
    property string email

    function link(url, label) {
        return "<a href=\"" + url + "\">" + label + "</a>";
    }

    textFormat: Text.StyledText
    wrapMode: Text.Wrap
    horizontalAlignment: Text.AlignHCenter
    font.pixelSize: Styles.smallFontSize
    color: AppColors.black60
    linkColor: AppColors.green
    text: qsTr("By continuing, you accept the") + " " + root.link(root.termsUrl, qsTr("Terms of Offer")) + " "
          + qsTr("and") + " " + root.link(root.privacyUrl, qsTr("Privacy Policy")) + ". "
          + qsTr("You can request data deletion via email at") + " " + root.link("mailto:" + root.email, root.email)
    onLinkActivated: url => Links.open(root, url)
    HoverHandler {
        cursorShape: root.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
