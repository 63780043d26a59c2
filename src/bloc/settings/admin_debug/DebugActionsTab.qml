import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Settings

// The debug screen's actions: the registration-server override (with "Save" while the last
// edit was valid and stored), the log file's place, saving or erasing the log, and a test
// failure for the error reporting.
DebugTab {
    id: root

    required property DebugBloc debugBloc
    readonly property debugState debugState: root.debugBloc.state

    signal saveRequested

    ColumnLayout {
        width: parent ? parent.width : 0
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                RegistrationServerField {
                    id: server
                    objectName: "registrationServerField"
                    Layout.fillWidth: true
                    initialValue: root.debugState.registrationServer
                    label: qsTr("Provide custom registration server")
                    errorText: root.debugState.registrationServerError
                    onEdited: text => root.debugBloc.updateRegistrationServer(text)
                }
                PlainText {
                    objectName: "registrationServerHelper"
                    Layout.fillWidth: true
                    Layout.leftMargin: 12
                    text: qsTr("User registration server") + ": " + root.debugState.userRegistrationServer
                    wrapMode: Text.WrapAnywhere
                    font.pixelSize: 12
                    color: AppColors.black60
                }
            }
            Button {
                objectName: "saveRegistrationServer"
                Layout.alignment: Qt.AlignTop
                visible: root.debugState.formStatus === DebugState.Success
                text: qsTr("Save")
                highlighted: true
                onClicked: root.saveRequested()
            }
        }

        PlainText {
            objectName: "logFolderLabel"
            Layout.fillWidth: true
            Layout.topMargin: 24
            text: qsTr("Log file") + ": "
            font.family: Styles.openSans
            font.pixelSize: Styles.mediumFontSize
            font.weight: Font.DemiBold
            color: AppColors.black85
        }
        TextEdit {
            objectName: "logFolderPath"
            textFormat: TextEdit.PlainText
            Layout.fillWidth: true
            text: root.debugBloc.logFolder
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            font.family: Styles.openSans
            font.pixelSize: Styles.mediumFontSize
            color: AppColors.black75
            selectionColor: AppColors.textSelection
        }

        Flow {
            Layout.fillWidth: true
            Layout.topMargin: 16
            spacing: 12
            Button {
                objectName: "saveLogFileButton"
                text: qsTr("Save log file")
                onClicked: {
                    exportDialog.selectedFile = root.debugBloc.proposedExportFile();
                    exportDialog.open();
                }
            }
            Button {
                objectName: "eraseLogFileButton"
                text: qsTr("Erase log file")
                onClicked: root.debugBloc.eraseLog()
            }
            Button {
                objectName: "throwTestExceptionButton"
                text: qsTr("Throw test exception")
                onClicked: root.debugBloc.throwTestException()
            }
        }

    }

    FilePicker {
        id: exportDialog
        objectName: "exportLogPicker"
        title: qsTr("Please select an output file:")
        fileMode: FileDialog.SaveFile
        onAccepted: root.debugBloc.exportLog(exportDialog.selectedFile)
    }
}
