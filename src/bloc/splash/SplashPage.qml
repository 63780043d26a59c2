import QtQuick
import Telvano.Ui

// The page shown at start until the first authentication status moves the user on:
// the sign-in gradient with the large logo in its centre, no controls, no timer.
Item {
    id: root

    objectName: "splashPage"

    QevLinearGradient {
        objectName: "splashGradient"
        anchors.fill: parent
    }
    QuorvaLogo {
        anchors.centerIn: parent
    }
}
