import QtQuick
import QtQuick.Dialogs
import Telvano.Ui

// The system's file dialog (Qt's own where the desktop offers none), opened in the folder of
// the file it proposes, else in the folder of the last file chosen, else at home; and only
// when it can be: when a QML module that Qt's dialog needs is missing, open() shows an alert naming the
// module and its package instead of opening a dialog that would fail to load (and take the
// program, and a live call, with it).
Item {
    id: root

    property string title
    property var nameFilters: []
    property int fileMode: FileDialog.OpenFile
    property int modality: Qt.WindowModal
    property string defaultSuffix
    // Set before open() to propose a file (a save dialog's name).
    property alias selectedFile: dialog.selectedFile
    readonly property alias selectedFiles: dialog.selectedFiles
    readonly property alias currentFolder: dialog.currentFolder

    signal accepted
    signal rejected

    // What Qt's own file dialog (QtQuick.Dialogs.quickimpl, Qt 6.4) imports besides the
    // modules every view of ours imports anyway.
    readonly property var dialogModules: ["QtQuick.Dialogs.quickimpl", "Qt.labs.folderlistmodel", "QtQuick.Controls.impl", "QtQuick.Templates"]

    // False (and an alert shown) when the dialog cannot load.
    function open(): bool {
        const problem = QmlModules.problemImporting(root.dialogModules);
        if (problem.length > 0) {
            SnackBars.alert(root, problem, {});
            return false;
        }
        dialog.currentFolder = FileDialogFolders.startFolder(dialog.selectedFile);
        dialog.open();
        return true;
    }

    FileDialog {
        id: dialog
        title: root.title
        nameFilters: root.nameFilters
        fileMode: root.fileMode
        modality: root.modality
        defaultSuffix: root.defaultSuffix
        onAccepted: {
            FileDialogFolders.remember(dialog.selectedFiles);
            root.accepted();
        }
        onRejected: root.rejected()
    }
}
