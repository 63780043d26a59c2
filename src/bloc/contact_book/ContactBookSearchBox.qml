import QtQuick
import Telvano.Ui
import Telvano.ContactBook

// The search box of the contact-book tabs: an empty text or one of at least three characters
// is searched 750 ms after the last keystroke (shorter texts search nothing); the clear button
// empties the box and searches "" at once. `searched` follows every search sent.
Search {
    id: root

    required property ContactBookBloc contactBookBloc
    // The clients box: a press on the clear button of an empty box toggles the search mode.
    property bool togglesSearchMode: false
    property bool isSearchMode: false

    signal searched(string text)

    objectName: "contactBookSearch"
    showClear: true
    autofocus: root.isSearchMode

    function send(text: string) {
        root.contactBookBloc.search(text);
        root.searched(text);
    }

    Timer {
        id: debouncer
        objectName: "searchDebouncer"
        interval: 750
        onTriggered: root.send(root.text)
    }

    onEdited: text => {
        // A box cut back to one or two characters drops the search still waiting: such a
        // text is never searched.
        if (text.length === 0 || text.length >= 3)
            debouncer.restart();
        else
            debouncer.stop();
    }
    onClearRequested: {
        if (root.togglesSearchMode && root.text.length === 0) {
            root.isSearchMode = !root.isSearchMode;
            if (root.isSearchMode) {
                root.field.forceActiveFocus();
                return;
            }
        }
        debouncer.stop();
        root.text = "";
        root.send("");
    }
    Component.onDestruction: debouncer.stop()
}
