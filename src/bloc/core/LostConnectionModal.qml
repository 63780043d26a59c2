import QtQuick
import Telvano.Ui
import Telvano.Core

// Keeps the lost-connection dialog open while the internet is unreachable. When it comes
// back, a close confirmation that is open is cancelled (its own host then closes it) and
// only the lost-connection dialog itself is closed: whatever lies above it stays.
RouteHost {
    id: root

    objectName: "lostConnectionModal"

    required property CoreBloc coreBloc
    readonly property bool online: root.coreBloc.state.isInternetAvailable

    name: "LostConnectionDialog"
    kind: RouteOpener.Dialog
    shown: !root.online
    arguments: ({
            "coreBloc": root.coreBloc
        })
    // A close confirmation open when the connection came back is cancelled, after the
    // current frame like the dialog itself; one asked for after that is left alone.
    property bool cancelsClose: false

    onOnlineChanged: {
        if (!root.online)
            return;
        root.cancelsClose = root.coreBloc.state.closeWindows;
        cancelPendingClose.restart();
    }

    Timer {
        id: cancelPendingClose
        interval: 0
        onTriggered: {
            if (root.cancelsClose && root.coreBloc.state.closeWindows)
                root.coreBloc.cancelClose();
            root.cancelsClose = false;
        }
    }
}
