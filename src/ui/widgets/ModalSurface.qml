import QtQuick
import QtQuick.Controls

// The content of a dialog or sheet route: what the root view draws above the page, centred
// (a dialog) or from the bottom (a sheet), over a scrim. A tap on the scrim or Escape closes
// it while `dismissible`; a sheet also closes on a drag down while `draggable`. close(result)
// closes the route itself; the result reaches whoever opened it (undefined when dismissed).
// Its size follows `contentItem` and the paddings.
Control {
    id: root

    property bool dismissible: true
    property bool draggable: true

    signal closeRequested(var result)

    function close(result: var) {
        root.closeRequested(result);
    }

    padding: 0
}
