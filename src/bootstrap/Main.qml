import QtQuick
import Telvano
import Telvano.Ui

// The root window: its content is the navigator's stack (the window shows what the
// navigator holds), under the debug strip while the debug level is not none; the root's
// persistent alert shows in the window's snack-bar host. Each route's view is made with what
// its route provides as its initial (required) properties.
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

        Repeater {
            objectName: "routeStack"
            model: QevApp.routes
            delegate: Loader {
                id: routeLoader
                required property int index
                required property int routeId
                required property string page
                required property url pageSource
                required property var properties
                objectName: "route_" + routeLoader.page
                anchors.fill: parent
                // The uppermost page and the dialogs and sheets above it are shown.
                visible: routeLoader.index >= QevApp.routes.topPageRow
                z: routeLoader.index
                readonly property bool arriving: arrival.running
                Component.onCompleted: routeLoader.setSource(routeLoader.pageSource, routeLoader.properties)
                // A new page fades in while it rises from a quarter of the height.
                onLoaded: arrival.start()

                ParallelAnimation {
                    id: arrival
                    NumberAnimation {
                        target: routeLoader.item
                        property: "opacity"
                        from: 0
                        to: 1
                        duration: 300
                        easing.type: Easing.InQuad
                    }
                    NumberAnimation {
                        target: routeLoader.item
                        property: "y"
                        from: routeLoader.height / 4
                        to: 0
                        duration: 300
                        easing.type: Easing.OutCubic
                    }
                }
            }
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
