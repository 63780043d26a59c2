import QtQuick
import QtQuick.Controls
import Telvano.Ui

// The 32 x 32 white round SMS button.
AbstractButton {
    id: root

    property var pressAction: null
    // False where the button lies under a sheet: no tooltip shows over the sheet.
    property bool showToolTip: true

    implicitWidth: 32
    implicitHeight: 32
    padding: 0
    hoverEnabled: true
    enabled: typeof root.pressAction === "function"
    background: Rectangle {
        radius: width / 2
        color: "white"
    }
    contentItem: SvgPicture {
        source: "assets/images/smsIcon.svg"
        fit: SvgPicture.Contain
        implicitWidth: 35
        implicitHeight: 35
    }
    PlainToolTip {
        shown: root.showToolTip && root.hovered
        text: qsTr("Send SMS")
    }
    onClicked: {
        const run = root.pressAction;
        run();
    }
}
