import QtQuick
import QtQuick.Controls
import Telvano.Ui
import Telvano.Settings

// One component's licence text under a white app bar titled with the component's name.
SimplePage {
    id: root

    objectName: "licenceDetailPage"

    required property LicensesList licenceNavigation
    required property string licenceText

    returnButtonHandler: () => root.licenceNavigation.leave()

    Flickable {
        id: scroller
        objectName: "licenceTextScroller"
        anchors.fill: parent
        anchors.margins: 12
        contentWidth: width
        contentHeight: box.height
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}

        Rectangle {
            id: box
            width: scroller.width
            height: licence.implicitHeight + 32
            radius: 8
            color: AppColors.searchBackground

            TextEdit {
                id: licence
                objectName: "licenceText"
                textFormat: TextEdit.PlainText
                x: 16
                y: 16
                width: box.width - 32
                text: root.licenceText.length > 0 ? root.licenceText : qsTr("No licence text was shipped with this component.")
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.family: Styles.openSans
                font.pixelSize: Styles.mediumFontSize
                color: "#1D221D"
            }
        }
    }
}
