pragma ComponentBehavior: Bound

import QtQuick
import Telvano.Ui
import Telvano.ContactPage

// Shows the controller's snack bars after the frame and opens the links it checked.
Item {
    id: root

    required property ContactPageController controller
    required property Item host

    PresentedSnackBars {
        id: notices
        host: root.host
    }
    Connections {
        target: root.controller
        function onInfo(text: string) {
            notices.info(text);
        }
        function onAlert(text: string) {
            notices.alert(text);
        }
        function onOpenLink(url: string) {
            Links.open(root.host, url);
        }
    }
}
