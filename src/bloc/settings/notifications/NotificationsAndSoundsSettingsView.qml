import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Core
import Telvano.Settings

// The notifications and sounds page: the audio devices (chosen through the main page's
// controller), the ringtone's volume with a preview and its file, the call sounds and the
// messenger's notifications. Each change is stored at once; the back button sends the
// settings to the service and closes the page.
SettingsPage {
    id: root

    objectName: "notificationsAndSoundsSettingsView"

    required property NotificationsAndSoundsSettingsBloc notificationsAndSoundsSettingsBloc
    required property CoreBloc coreBloc
    required property SettingsNavigation settingsNavigation
    readonly property bool saveOnReturn: true
    readonly property notificationsAndSoundsSettingsState settingsState: root.notificationsAndSoundsSettingsBloc.state

    function leave() {
        root.settingsNavigation.leave(root.saveOnReturn);
    }

    title: qsTr("Notifications and sounds")
    returnButtonHandler: () => root.leave()

    PresentedSnackBars {
        controller: root.notificationsAndSoundsSettingsBloc
        host: root
    }

    FilePicker {
        id: picker
        objectName: "ringtonePicker"
        title: qsTr("Choose file")
        nameFilters: [qsTr("Audio files") + " (*.mp3 *.wav *.ogg *.oga *.flac *.m4a *.aac)"]
        onAccepted: root.notificationsAndSoundsSettingsBloc.uploadRingtone(picker.selectedFile)
    }

    SettingsHeading {
        text: qsTr("Devices")
    }
    SettingsLabel {
        text: qsTr("Audio input device")
    }
    SettingsDropdown {
        objectName: "audioInputDropdown"
        enabled: root.notificationsAndSoundsSettingsBloc.inputLabels.length > 0
        model: root.notificationsAndSoundsSettingsBloc.inputLabels
        selectedIndex: root.notificationsAndSoundsSettingsBloc.selectedInputIndex
        placeholder: qsTr("Unknown")
        onChosen: index => root.notificationsAndSoundsSettingsBloc.selectAudioInput(index)
    }
    SettingsLabel {
        text: qsTr("Audio output device")
    }
    SettingsDropdown {
        objectName: "audioOutputDropdown"
        enabled: root.notificationsAndSoundsSettingsBloc.outputLabels.length > 0
        model: root.notificationsAndSoundsSettingsBloc.outputLabels
        selectedIndex: root.notificationsAndSoundsSettingsBloc.selectedOutputIndex
        placeholder: qsTr("Unknown")
        onChosen: index => root.notificationsAndSoundsSettingsBloc.selectAudioOutput(index)
    }
    SettingsDivider {}

    SettingsHeading {
        text: qsTr("Volume settings")
    }
    SettingsLabel {
        text: qsTr("Ringtone volume")
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        MaterialIcon {
            text: "\ue7f4" // notifications
            color: "#5FC464"
        }
        Slider {
            id: volume
            objectName: "ringtoneVolumeSlider"
            Layout.fillWidth: true
            from: 0
            to: 100
            stepSize: 10
            snapMode: Slider.SnapAlways
            value: root.settingsState.ringtoneVolumeLevel
            onMoved: root.notificationsAndSoundsSettingsBloc.setRingtoneVolume(volume.value)
            onPressedChanged: {
                if (!volume.pressed)
                    root.notificationsAndSoundsSettingsBloc.playRingtone();
            }
            PlainToolTip {
                parent: volume.handle
                shown: volume.pressed
                text: volume.value.toFixed(1)
            }
        }
    }
    SettingsLabel {
        text: qsTr("Ringtone file")
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        Button {
            objectName: "chooseRingtoneButton"
            highlighted: true
            text: qsTr("Choose file") + " ..."
            font: Styles.textStyleForSettingsBtn.font
            onClicked: picker.open()
        }
        PlainText {
            id: ringtoneName
            objectName: "ringtoneFileName"
            Layout.fillWidth: true
            // Cut only where the row has no room for it, in the middle: the start and the
            // extension tell one file from another.
            text: root.settingsState.ringtoneFileName
            font.family: Styles.roboto
            font.pixelSize: Styles.mediumFontSize
            font.letterSpacing: 0.44
            lineHeight: 1.7
            color: AppColors.black85
            elide: Text.ElideMiddle
            maximumLineCount: 1
            HoverHandler {
                id: ringtoneNameHover
            }
            PlainToolTip {
                shown: ringtoneNameHover.hovered && ringtoneName.truncated
                text: root.settingsState.ringtoneFileName
            }
        }
        ToolButton {
            id: defaultRingtone
            objectName: "defaultRingtoneButton"
            visible: !root.settingsState.isDefaultRingtone
            contentItem: MaterialIcon {
                text: "\ue5c9" // cancel
                color: AppColors.grey
            }
            PlainToolTip {
                shown: defaultRingtone.hovered
                text: qsTr("the default ringtone will be used")
            }
            onClicked: root.notificationsAndSoundsSettingsBloc.useDefaultRingtone()
        }
    }
    SettingsDivider {}

    SettingsHeading {
        text: qsTr("Call sound notifications")
    }
    SettingsCheckbox {
        objectName: "callSoundCheckbox"
        text: qsTr("Play a sound when the client answers or ends the call")
        checkedValue: root.settingsState.isCallSoundNotificationEnabled
        onToggledTo: value => root.notificationsAndSoundsSettingsBloc.setCallSound(value)
    }
    SettingsDivider {}

    SettingsHeading {
        text: qsTr("Notifications settings")
    }
    SettingsLabel {
        text: qsTr("Messengers")
    }
    SettingsCheckbox {
        objectName: "pushCheckbox"
        text: qsTr("Enable push notification")
        checkedValue: root.settingsState.isMessengerPushNotificationEnabled
        onToggledTo: value => root.notificationsAndSoundsSettingsBloc.setPushNotifications(value)
    }
}
