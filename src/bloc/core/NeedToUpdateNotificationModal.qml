import QtQuick
import Telvano.Ui
import Telvano.Core

// Opens the update sheet after every version check that finds this version critical or
// blocked (minor and major only show the banner).
Item {
    id: root

    objectName: "updateSheetHost"

    required property CoreBloc coreBloc
    required property AppNavigator navigator
    readonly property date lastCheck: root.coreBloc.state.lastCheckVersionTime

    visible: false
    onLastCheckChanged: evaluate.restart()
    Component.onCompleted: evaluate.restart()

    RouteOpener {
        id: opener
        navigator: root.navigator
        name: "UpdateSheet"
        kind: RouteOpener.Sheet
    }
    Timer {
        id: evaluate
        interval: 0
        onTriggered: {
            const severity = root.coreBloc.state.newVersionSeverity;
            if (severity === CoreState.Critical || severity === CoreState.Block)
                opener.open({
                    "blocked": severity === CoreState.Block
                });
        }
    }
}
