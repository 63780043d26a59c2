import QtQuick
import Telvano
import Telvano.Ui

// The root window: its content is the navigator's stack (the window shows what the
// navigator holds: pages, and dialogs and sheets above them), under the debug strip while the
// debug level is not none; the root's persistent alert shows in the window's snack-bar host.
ThemedWindow {
    id: root

    objectName: "mainWindow"
    visible: true
    title: QevApp.title

    DebugModeWrapper {
        objectName: "debugWrapper"
        anchors.fill: parent
        debug: QevApp.debugMode
        // The application stays out of the accessibility tree.
        Accessible.ignored: true

        RouteStackView {
            anchors.fill: parent
            routes: QevApp.routes
        }
    }

    Connections {
        target: QevApp
        function onPersistentAlert(text: string, linkText: string, link: url) {
            root.snackBarHost.showAlert(text, {
                    "autoHide": false,
                    "link": "" + link,
                    "linkText": linkText
                });
        }
    }
}
