pragma ComponentBehavior: Bound

import QtQuick
import Telvano
import Telvano.Ui

// The navigator's stack as the window shows it, one item per route, bottom first. A page
// fills the window and rises in; a dialog or sheet is drawn above the page under it in the
// kit's modal frame (scrim, dialog centred, sheet from the bottom). Every route's view is made
// with what its route provides and the arguments it was opened with, as its initial
// (required) properties. The uppermost page and everything above it are shown.
Item {
    id: root

    required property RouteStackModel routes

    // The main page's types, compiled in the background from the moment a sign-in is asked of
    // the service (the answer, the account picker and the SIP sign-in take longer), so that
    // signing in only makes the main page's objects. Not at the sign-in page's first show: the
    // types would be held by every sign-in page that is never left.
    property Component mainPageTypes: null

    // Pages rising in: the pages under them stay drawn until they have arrived, so that a new
    // page fades in over the page it covers and not over the window's bare background (a
    // white flash, on every call page that opened by itself).
    property int arrivingPages: 0

    function countArrivals() {
        let arriving = 0;
        for (let i = 0; i < routeStack.count; ++i) {
            const item = routeStack.itemAt(i);
            // Every delegate is a route item of this view, which the linter reads as a bare Item.
            // qmllint disable property
            if (item !== null && item.pageArriving)
                ++arriving;
            // qmllint enable property
        }
        root.arrivingPages = arriving;
    }

    Timer {
        id: arrivalRecount
        interval: 0
        onTriggered: root.countArrivals()
    }

    function prepareMainPage() {
        if (!root.mainPageTypes)
            root.mainPageTypes = Qt.createComponent(QevApp.mainPageSource, Component.Asynchronous);
    }

    Connections {
        target: QevApp
        function onMainPageAhead() {
            root.prepareMainPage();
        }
    }

    // The fonts of the main page that the sign-in page does not use (family, pixel size,
    // weight), opened with its types: each takes a few milliseconds to open and set up.
    readonly property var mainPageFonts: [
        [Styles.roboto, 32, Font.Normal],
        [Styles.roboto, 21, Font.Normal],
        [Styles.roboto, 20, Font.Normal],
        [Styles.roboto, 20, Font.Medium],
        [Styles.roboto, 16, Font.Normal],
        [Styles.roboto, 16, Font.Medium],
        [Styles.roboto, 11, Font.Normal],
        [Styles.openSans, 18, Font.DemiBold],
        ["Material Icons", 28, Font.Normal],
        ["Material Icons", 22, Font.Normal],
        ["Material Icons", 20, Font.Normal],
        ["Material Icons", 10, Font.Normal],
        ["Material Icons", 8, Font.Normal]
    ]
    Item {
        visible: false
        Repeater {
            model: root.mainPageTypes !== null ? root.mainPageFonts : []
            delegate: PlainText {
                id: sample
                required property var modelData
                text: "0"
                font.family: sample.modelData[0]
                font.pixelSize: sample.modelData[1]
                font.weight: sample.modelData[2]
            }
        }
    }

    // Escape, Alt+Left, the Back key and the mouse's back button leave the route in front:
    // a dialog or sheet that may be dismissed, or a page above the first one, the way its own
    // back arrow does (a page's goBack(): a settings page saves first), else by closing it.
    function goBack() {
        const top = routeStack.count > 0 ? routeStack.itemAt(routeStack.count - 1) : null;
        if (top === null)
            return;
        // The route's item is any page; goBack() is a member of the page type in front.
        // qmllint disable property type
        top.goBack();
        // qmllint enable property type
    }

    BackNavigation {
        window: root.Window.window
        onBackRequested: root.goBack()
    }
    // Above every route, taking the mouse's back button alone: every other press, the wheel
    // and the hover reach what is under it.
    MouseArea {
        objectName: "mouseBackButton"
        anchors.fill: parent
        z: 1000000
        acceptedButtons: Qt.BackButton
        onPressed: root.goBack()
    }

    Repeater {
        id: routeStack
        objectName: "routeStack"
        model: root.routes
        delegate: Item {
            id: route

            required property int index
            required property int routeId
            required property int kind
            required property string name
            required property string page
            required property url pageSource
            required property var properties

            readonly property bool modal: route.kind !== RouteStackModel.Page
            readonly property bool isTop: route.index === root.routes.count - 1
            readonly property bool arriving: arrival.running || frame.arriving
            readonly property bool pageArriving: arrival.running

            objectName: "route_" + route.page
            anchors.fill: parent
            visible: route.index >= root.routes.topPageRow || root.arrivingPages > 0
            z: route.index
            onPageArrivingChanged: root.countArrivals()
            // A page that goes while it rises in counts no longer (counted once it has gone).
            Component.onDestruction: {
                if (route.pageArriving)
                    arrivalRecount.start();
            }
            onIsTopChanged: {
                if (route.isTop && route.modal)
                    frame.forceActiveFocus();
            }

            // Every page has its snack-bar host: what a page shows stays with it, covered by
            // the page pushed over it and gone with it. A page that holds a host of its own
            // (a SimplePage, the main page above its navigation) shows there instead.
            SnackBarHost {
                visible: !route.modal
            }

            // The way back from this route (see the stack's goBack()).
            function goBack() {
                if (route.modal) {
                    if (frame.dismissible)
                        frame.dismissed();
                    return;
                }
                if (route.index === 0)
                    return;
                const page = pageLoader.item;
                // A loaded page is any page type: goBack() is looked up on the one in front.
                // qmllint disable property type
                if (page && typeof page.goBack === "function")
                    page.goBack();
                else
                    root.routes.close(route.routeId);
                // qmllint enable property type
            }

            Loader {
                id: pageLoader
                anchors.fill: parent
                active: !route.modal
                Component.onCompleted: {
                    if (!route.modal)
                        pageLoader.setSource(route.pageSource, route.properties);
                }
                // A new page fades in while it rises from a quarter of the height. A page
                // above the first one learns how its route closes (its back arrow shows).
                onLoaded: {
                    const page = pageLoader.item;
                    // A loaded page is any page type: closeRoute is set only where it exists.
                    if (route.index > 0 && page && "closeRoute" in page)
                        page.closeRoute = () => root.routes.close(route.routeId);
                    arrival.start();
                }
            }
            ParallelAnimation {
                id: arrival
                NumberAnimation {
                    target: pageLoader.item
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 300
                    easing.type: Easing.InQuad
                }
                NumberAnimation {
                    target: pageLoader.item
                    property: "y"
                    from: pageLoader.height / 4
                    to: 0
                    duration: 300
                    easing.type: Easing.OutCubic
                }
            }

            // A page's frame stays empty and hidden.
            ModalRouteFrame {
                id: frame
                anchors.fill: parent
                visible: route.modal
                enabled: route.modal
                source: route.modal ? route.pageSource : ""
                properties: route.modal ? route.properties : ({})
                sheet: route.kind === RouteStackModel.Sheet
                onDismissed: root.routes.close(route.routeId)
                onCloseRequested: result => root.routes.close(route.routeId, result)
                Component.onCompleted: {
                    if (!route.modal)
                        return;
                    frame.load();
                    if (route.isTop)
                        frame.forceActiveFocus();
                }
            }
        }
    }
}
