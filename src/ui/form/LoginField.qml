import QtQuick

// The sign-in login name: at most 120 characters; Enter moves to the next field.
OutlinedField {
    id: root

    leadingIcon: "\ue7fd" // person
    maximumLength: 120
    verticalPadding: 16
    onSubmitted: root.input.nextItemInFocusChain(true).forceActiveFocus()
}
