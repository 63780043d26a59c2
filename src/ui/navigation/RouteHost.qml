import QtQuick
import Telvano.Ui

// An invisible view that keeps a dialog or sheet route open while `shown` holds: the way a
// page shows a dialog that follows its controller's state (an update notice, a lost
// connection, a close confirmation). The route opens after the current frame, never while the
// page that hosts it is being made or the stack is changing, and closes when `shown` turns
// false. `closed(result)` reports how it left: its result, or undefined when it was dismissed,
// dropped with the stack or closed by `shown`. A route the user dismissed is not reopened
// until `shown` turns false and true again.
Item {
    id: root

    property alias navigator: opener.navigator
    property alias name: opener.name
    property alias kind: opener.kind
    property bool shown: false
    property var arguments: ({})
    readonly property alias isOpen: opener.isOpen

    signal closed(var result)

    visible: false
    onShownChanged: settle.restart()
    Component.onCompleted: settle.restart()

    RouteOpener {
        id: opener
        onClosed: result => root.closed(result)
    }
    Timer {
        id: settle
        interval: 0
        onTriggered: {
            if (root.shown && !opener.isOpen)
                opener.open(root.arguments);
            else if (!root.shown && opener.isOpen)
                opener.close();
        }
    }
}
