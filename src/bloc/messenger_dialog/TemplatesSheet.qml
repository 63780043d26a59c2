import QtQuick
import QtQuick.Controls
import Telvano.Ui
import Telvano.Volubio

// The response templates sheet: half the window high from the bottom, closed only by its
// "Close" button, by Escape, or by the choice of a text (`chosen`).
Popup {
    id: root

    required property templateResponse response
    required property bool loading

    signal chosen(string text)

    objectName: "templatesSheet"
    modal: true
    parent: Overlay.overlay
    x: 0
    y: parent ? parent.height - root.height : 0
    width: parent ? parent.width : 400
    height: parent ? parent.height / 2 : 355
    padding: 0
    closePolicy: Popup.CloseOnEscape
    background: Rectangle {
        color: "white"
        radius: 10
    }

    onAboutToShow: (root.contentItem as TemplatesView).reset()

    contentItem: TemplatesView {
        response: root.response
        loading: root.loading
        onChosen: text => {
            root.close();
            root.chosen(text);
        }
        onCloseRequested: root.close()
    }
}
