import QtQuick
import Telvano.Ui

// Opens the kit's bottom sheets. `open` creates a sheet over the window's overlay, shows it
// above any open sheet and calls `done(value)` once when it closes (null when dismissed).
QtObject {
    id: root

    property Component sheetComponent: Component {
        BottomSheet {}
    }

    function open(context, properties, done) {
        const sheet = root.sheetComponent.createObject(context.Window.window ? context.Window.window.contentItem : context, properties);
        sheet.finished.connect(value => {
            if (typeof done === "function")
                done(value);
            sheet.destroy();
        });
        sheet.open();
        return sheet;
    }

    // The "Transfer dialog" sheet around the caller's contact book component (which finishes
    // the sheet with the chosen transfer).
    function transferDialog(context, contactBook, done) {
        return root.open(context, {
            title: qsTr("Transfer dialog"),
            titleVerticalPadding: 10,
            content: contactBook
        }, done);
    }

    // The "Select contact" sheet around the caller's contact book component.
    function addContactToExisting(context, contactBook, done) {
        return root.open(context, {
            title: qsTr("Select contact"),
            titleVerticalPadding: 6,
            content: contactBook
        }, done);
    }

    // The names the pages know these sheets by.
    function transferDialodModal(context, contactBook, done) {
        return root.transferDialog(context, contactBook, done);
    }
    function addContactToExistingModalBottomSheet(context, contactBook, done) {
        return root.addContactToExisting(context, contactBook, done);
    }
}
