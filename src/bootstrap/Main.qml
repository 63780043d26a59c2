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

    // The store's own alert, kept so that it can go when it no longer applies.
    property Item storageAlert: null

    Connections {
        target: QevApp
        function onPersistentAlert(text: string, linkText: string, link: url) {
            root.snackBarHost.showAlert(text, {
                    "autoHide": false,
                    "link": "" + link,
                    "linkText": linkText
                });
        }
        function onStorageAlert(text: string, actionText: string) {
            root.storageAlert = root.snackBarHost.showAlert(text, {
                    "autoHide": false,
                    "actionText": actionText,
                    "actionHandler": actionText.length > 0 ? () => QevApp.retryStorage() : undefined
                });
        }
        function onStorageAlertCleared() {
            if (root.storageAlert && root.snackBarHost.current === root.storageAlert)
                root.snackBarHost.hide();
            root.storageAlert = null;
        }
    }
}
