import QtQuick
import Telvano

// The root window: its content is the navigator's stack (the window shows what the
// navigator holds; views pop themselves through QevApp.navigator), under the debug strip
// while the debug level is not none; the root's persistent alert shows in the window's
// snack-bar host.
ThemedWindow {
    id: root

    objectName: "mainWindow"
    visible: true
    title: QevApp.title

    DebugModeWrapper {
        objectName: "debugWrapper"
        anchors.fill: parent
        debug: QevApp.debugMode

        Repeater {
            objectName: "routeStack"
            model: QevApp.routes
            delegate: Loader {
                id: routeLoader
                required property int index
                required property int routeId
                required property string page
                required property url pageSource
                objectName: "route_" + routeLoader.page
                anchors.fill: parent
                // The uppermost page and the dialogs and sheets above it are shown.
                visible: routeLoader.index >= QevApp.routes.topPageRow
                z: routeLoader.index
                source: routeLoader.pageSource
            }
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
