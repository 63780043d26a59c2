import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.Core
import Telvano.InsideInfoCrm
import Telvano.InsideInfoQev

// The caller's insight under the call: a white sheet with rounded top corners holding the
// CRM card of the number (not for extensions) and the visitor's sessions on the web site.
Rectangle {
    id: root

    objectName: "callOstrelInfo"

    required property voipCall call
    // The number the panels show: the one the page was opened with, then the call's own.
    required property string shownNumber
    required property InsideInfoCRMBloc insideInfoCRMBloc
    required property InsideInfoQEVBloc insideInfoQEVBloc

    readonly property string clearedNumber: CoreViewRules.clearedNumber(root.call.number)
    // Extensions are colleagues: no CRM card and no visitor id for them.
    readonly property bool isClientNumber: root.clearedNumber.length >= 6

    implicitHeight: column.implicitHeight + 40
    color: "white"
    radius: 16

    // Only the top corners are rounded: the sheet runs on under the action bar.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.min(parent.height, 16)
        color: "white"
    }

    ColumnLayout {
        id: column
        // Long lines are hard to read on a wide window: the panels keep a reading width.
        width: Math.min(parent.width - 40, 760)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 20
        spacing: 12
        PlainText {
            objectName: "ostrelTitle"
            text: qsTr("Ostrel")
            font.pixelSize: Styles.largeFontSize
            font.weight: Font.DemiBold
            color: AppColors.nearBlack
        }
        InsideInfoCRMView {
            objectName: "callCrmPanel"
            Layout.fillWidth: true
            visible: root.isClientNumber
            insideInfoCRMBloc: root.insideInfoCRMBloc
            number: root.isClientNumber ? root.shownNumber : ""
        }
        Rectangle {
            visible: root.isClientNumber
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: AppColors.black12
        }
        InsideInfoQEVView {
            objectName: "callQevPanel"
            Layout.fillWidth: true
            insideInfoQEVBloc: root.insideInfoQEVBloc
            clientId: root.isClientNumber ? root.call.clientId : ""
        }
    }
}
