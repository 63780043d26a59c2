import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// The common part of the kit's text fields: the text, a length limit without counter, the
// page's validator and error text shown under the field. The page owns the value; the field
// draws, limits and forwards every edit through `edited`.
ColumnLayout {
    id: root

    property string label
    property string hint
    property string errorText
    // function(text) returning a message, or an empty/absent value when valid
    property var validator: null
    property bool autoValidate: false
    property int maximumLength: 120
    property alias text: input.text
    property alias echoMode: input.echoMode
    property alias input: input
    property string validationMessage
    readonly property string shownError: root.errorText.length > 0 ? root.errorText : root.validationMessage
    readonly property bool hasError: root.shownError.length > 0
    default property alias decorations: input.data

    signal edited(string text)
    signal submitted

    // Runs the validator; true when the text is valid.
    function validate() {
        if (typeof root.validator !== "function") {
            root.validationMessage = "";
            return true;
        }
        const message = root.validator(input.text);
        root.validationMessage = message ? String(message) : "";
        return root.validationMessage.length === 0;
    }

    spacing: 4

    TextField {
        id: input
        Layout.fillWidth: true
        maximumLength: root.maximumLength
        placeholderText: root.hint
        selectionColor: AppColors.textSelection
        selectByMouse: true
        onTextEdited: {
            if (root.autoValidate)
                root.validate();
            root.edited(input.text);
        }
        onAccepted: root.submitted()
    }
    PlainText {
        objectName: "fieldError"
        Layout.fillWidth: true
        Layout.leftMargin: 12
        visible: root.hasError
        text: root.shownError
        color: "#B00020"
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
