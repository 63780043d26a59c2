import QtQuick
import Telvano.Ui

// How a dialog or sheet route is drawn above the pages: a scrim over the window and the
// route's view (a ModalSurface, or any item) centred for a dialog or on the bottom edge for a
// sheet. Whatever the view leaves of a press is taken here, so nothing under the scrim is
// reached. A tap on the scrim or Escape asks to dismiss while the surface is `dismissible`;
// a sheet that is `draggable` follows a drag down and is dismissed when let go past half its
// height or flung down. The owner closes the route on `dismissed` (no result) and on
// `closeRequested(result)` (the surface's own close).
FocusScope {
    id: root

    objectName: "modalRouteFrame"

    required property url source
    required property var properties
    property bool sheet: false

    readonly property Item content: loader.item as Item
    readonly property ModalSurface surface: loader.item as ModalSurface
    readonly property bool dismissible: root.surface ? root.surface.dismissible : true
    readonly property bool draggable: root.sheet && (root.surface ? root.surface.draggable : true)
    readonly property bool arriving: arrival.running || settle.running
    // How far a sheet is below its resting place (arriving or dragged).
    property real dragOffset: 0

    signal dismissed
    signal closeRequested(var result)

    function load() {
        loader.setSource(root.source, root.properties);
        arrival.restart();
    }

    Keys.onEscapePressed: event => {
        event.accepted = true;
        if (root.dismissible)
            root.dismissed();
    }

    Rectangle {
        id: scrim
        objectName: "modalScrim"
        anchors.fill: parent
        color: "#8A000000" // black at 54 %
    }
    MouseArea {
        objectName: "modalScrimArea"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onClicked: {
            if (root.dismissible)
                root.dismissed();
        }
        onWheel: wheel => wheel.accepted = true
    }

    Item {
        id: box
        objectName: root.sheet ? "sheetBox" : "dialogBox"
        // Whole pixels: the card's shadow is drawn from a texture that blurs at half pixels.
        width: Math.round(root.sheet ? root.width : Math.min(Math.max(280, loader.implicitWidth), root.width - 80))
        height: Math.round(Math.min(loader.implicitHeight, root.sheet ? root.height : root.height - 48))
        x: Math.round((root.width - box.width) / 2)
        y: root.sheet ? root.height - box.height + root.dragOffset : Math.round((root.height - box.height) / 2)
        transformOrigin: Item.Center

        MouseArea {
            id: drag
            property real pressY: 0
            property real lastY: 0
            property real lastTime: 0
            property real velocity: 0
            property bool dragging: false

            function sceneY(mouse: MouseEvent): real {
                return drag.mapToItem(root, mouse.x, mouse.y).y;
            }

            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            preventStealing: drag.dragging
            onWheel: wheel => wheel.accepted = true
            onPressed: mouse => {
                drag.pressY = drag.sceneY(mouse) - root.dragOffset;
                drag.lastY = drag.sceneY(mouse);
                drag.lastTime = Date.now();
                drag.velocity = 0;
                drag.dragging = false;
                settle.stop();
            }
            onPositionChanged: mouse => {
                if (!root.draggable || !drag.pressed)
                    return;
                const y = drag.sceneY(mouse);
                if (!drag.dragging && Math.abs(y - drag.pressY) < Qt.styleHints.startDragDistance)
                    return;
                drag.dragging = true;
                const now = Date.now();
                if (now > drag.lastTime)
                    drag.velocity = (y - drag.lastY) * 1000 / (now - drag.lastTime);
                drag.lastY = y;
                drag.lastTime = now;
                root.dragOffset = Math.max(0, y - drag.pressY);
            }
            onReleased: {
                if (!drag.dragging)
                    return;
                drag.dragging = false;
                // A sheet held still before it is let go is not flung.
                if (Date.now() - drag.lastTime > 100)
                    drag.velocity = 0;
                if (root.dragOffset > box.height / 2 || (drag.velocity > 700 && root.dragOffset > 0))
                    root.dismissed();
                else
                    settle.restart();
            }
            onCanceled: {
                drag.dragging = false;
                settle.restart();
            }
        }
        Loader {
            id: loader
            anchors.fill: parent
        }
    }

    Connections {
        target: root.surface
        function onCloseRequested(result: var) {
            root.closeRequested(result);
        }
    }

    // A dialog fades in growing from 90 %; a sheet slides up from the bottom edge.
    ParallelAnimation {
        id: arrival
        NumberAnimation {
            target: scrim
            property: "opacity"
            from: 0
            to: 1
            duration: 150
        }
        NumberAnimation {
            target: box
            property: "opacity"
            from: root.sheet ? 1 : 0
            to: 1
            duration: 150
            easing.type: Easing.OutCubic
        }
        NumberAnimation {
            target: box
            property: "scale"
            from: root.sheet ? 1 : 0.9
            to: 1
            duration: 220
            easing.type: Easing.OutQuint
        }
        NumberAnimation {
            target: root
            property: "dragOffset"
            from: root.sheet ? box.height : 0
            to: 0
            duration: 250
            easing.type: Easing.OutCubic
        }
    }
    NumberAnimation {
        id: settle
        target: root
        property: "dragOffset"
        to: 0
        duration: 200
        easing.type: Easing.OutCubic
    }
}
