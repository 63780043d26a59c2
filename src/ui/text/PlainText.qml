import QtQuick

// Text as it stands: markup in it is shown as the characters it is made of and loads nothing.
// Names, messages, page titles and CRM fields come from customers, colleagues, visitors and
// CRMs, and Qt's Text would guess them to be HTML. A text of our own that carries markup (a
// bold figure, a link of ours) opts in with its own `textFormat: Text.StyledText` and escapes
// whatever it takes from outside.
Text {
    textFormat: Text.PlainText
}
