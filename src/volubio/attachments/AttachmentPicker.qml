import QtQuick
import QtQuick.Dialogs
import Telvano.Ui
import Telvano.Volubio

// The system's open-file dialog for a dialogue's channel: several files, only the
// channel's extensions, its limits in the title, the window blocked while it is open.
// `picked` carries path, name and size of each file (nothing is read).
Item {
    id: root

    required property string integrationName

    signal picked(var files)

    function open() {
        dialog.open();
    }

    FilePicker {
        id: dialog
        objectName: "attachmentFilePicker"
        fileMode: FileDialog.OpenFiles
        modality: Qt.ApplicationModal
        title: Attachments.pickerTitle(root.integrationName)
        nameFilters: Attachments.nameFilters(root.integrationName)
        onAccepted: {
            const files = Attachments.fromPickedUrls(dialog.selectedFiles);
            if (files.length > 0)
                root.picked(files);
        }
    }
}
