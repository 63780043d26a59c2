import QtQuick
import QtQuick.Layouts
import Telvano.Ui

// What the templates sheet shows when the project has no templates.
ColumnLayout {
    id: root

    spacing: 20

    SvgPicture {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 50
        Layout.preferredHeight: 50
        source: "qrc:/assets/images/chat/templates_empty.svg"
        fit: SvgPicture.Contain
    }
    PlainText {
        Layout.fillWidth: true
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        text: qsTr("Templates are quick replies for communicating with clients. They are currently not added. To activate, create them in your personal account in the Quorvanta Telvano section")
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: Styles.largeFontSize
        color: Qt.rgba(0, 0, 0, 0.5)
    }
}
