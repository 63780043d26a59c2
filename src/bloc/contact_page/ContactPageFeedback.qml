pragma ComponentBehavior: Bound

import QtQuick
import Telvano.Ui
import Telvano.ContactPage

// Shows the controller's snack bars after the frame and opens the links it checked.
Item {
    id: root

    required property ContactPageController controller
    required property Item host

    Connections {
        target: root.controller
        function onInfo(text: string) {
            later.info = true;
            later.text = text;
            later.restart();
        }
        function onAlert(text: string) {
            later.info = false;
            later.text = text;
            later.restart();
        }
        function onOpenLink(url: string) {
            Links.open(root.host, url);
        }
    }
    Timer {
        id: later
        property bool info
        property string text
        interval: 0
        onTriggered: later.info ? SnackBars.info(root.host, later.text) : SnackBars.alert(root.host, later.text)
    }
}
