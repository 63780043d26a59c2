import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Settings

// One hotkey: its title and switch, the capture button with a reset cross, and the row's
// error under them.
ColumnLayout {
    id: root

    required property HotkeysSettingsBloc bloc
    required property int hotkeyAction
    required property string title
    required property bool enabledValue
    required property string keyLabel
    required property double keyCode
    required property string errorText
    required property bool canRestore

    Layout.fillWidth: true
    spacing: 4

    RowLayout {
        Layout.fillWidth: true
        PlainText {
            Layout.fillWidth: true
            text: root.title
            maximumLineCount: 2
            elide: Text.ElideRight
            wrapMode: Text.Wrap
            font: Styles.textStyleForSettingsSubTitle.font
            color: Styles.textStyleForSettingsSubTitle.color
        }
        CheckBox {
            objectName: root.objectName + "Enabled"
            checked: root.enabledValue
            onToggled: {
                const value = checked;
                checked = Qt.binding(() => root.enabledValue);
                root.bloc.setEnabled(root.hotkeyAction, value);
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        HotkeyCombinationButton {
            objectName: root.objectName + "Button"
            Layout.fillWidth: true
            bloc: root.bloc
            hotkeyAction: root.hotkeyAction
            keyLabel: root.keyLabel
            keyCode: root.keyCode
        }
        ToolButton {
            objectName: root.objectName + "Reset"
            enabled: root.canRestore
            Accessible.name: qsTr("Restore default")
            contentItem: PlainText {
                text: "\ue5cd" // close
                font.family: Styles.materialIcons
                font.pixelSize: 22
                color: parent.enabled ? AppColors.black60 : AppColors.black12
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: root.bloc.restoreDefault(root.hotkeyAction)
        }
    }
    PlainText {
        objectName: root.objectName + "Error"
        Layout.fillWidth: true
        visible: root.errorText.length > 0
        text: root.errorText
        color: AppColors.red
        font.family: Styles.openSans
        font.pixelSize: Styles.smallFontSize
        wrapMode: Text.Wrap
    }
}
