import QtQuick
import Telvano.Ui
import Telvano.Voip
import Telvano.Core

// Keeps the close confirmation open while the controller asks before the window closes.
// The window itself closes in the controller once the agent has confirmed and no call is
// left.
RouteHost {
    id: root

    objectName: "closeAppDialogHost"

    required property CoreBloc coreBloc
    required property VoIPBloc voipBloc

    name: "CloseAppDialog"
    kind: RouteOpener.Dialog
    shown: root.coreBloc.state.closeWindows
    arguments: ({
            "coreBloc": root.coreBloc
        })
}
