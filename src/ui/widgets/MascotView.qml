import QtQuick
import QtQuick.Layouts
import Telvano.Ui

// A picture at width 200 above a centred text; the base of the empty, no-data and
// coming-soon views.
Item {
    id: root

    property string picture: "assets/images/zarov/Zarov9.svg"
    property string text
    property real fontSize: Styles.largeFontSize
    property string fontFamily: Styles.openSans
    default property alias extra: column.data

    implicitWidth: 300
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(root.width, 400) - 32
        spacing: 16
        SvgPicture {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 200
            Layout.preferredHeight: 160
            source: root.picture
            fit: SvgPicture.Contain
        }
        PlainText {
            objectName: "mascotText"
            Layout.fillWidth: true
            text: root.text
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: root.fontSize
            font.family: root.fontFamily
            color: AppColors.black75
        }
    }
}
