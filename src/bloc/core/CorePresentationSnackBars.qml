import QtQuick
import Telvano.Ui
import Telvano.Authentication
import Telvano.Voip
import Telvano.Core

// The linter sees the controllers' common base without its QObject ancestry.
// qmllint disable type

// Turns the controllers' one-shot reactions into snack bars in the main page's host (they
// also show while a page is pushed over the main page, in the window's host).
Item {
    id: root

    required property CoreBloc coreBloc
    required property VoIPBloc voipBloc
    required property AuthenticationBloc authenticationBloc

    function goOnline() {
        root.coreBloc.setAppStatus(CoreViewRules.fixedStatus(0));
    }

    function warnDnd(message: string) {
        SnackBars.alert(root, message, {
            "showCloseIcon": true,
            "actionText": qsTr("Disable"),
            "actionHandler": () => root.goOnline()
        });
    }

    Connections {
        target: root.authenticationBloc
        function onPresentationError(message: string) {
            SnackBars.alert(root, message, {
                "actionText": qsTr("Retry"),
                "actionHandler": () => root.authenticationBloc.refreshUser()
            });
        }
    }
    Connections {
        target: root.coreBloc
        function onHotkeyAction(message: string) {
            SnackBars.info(root, Translations.translate(message));
        }
        function onCustomStatusError() {
            root.warnDnd(qsTr("Your custom status no longer exists, you are switched to \"Do Not Disturb\""));
        }
        function onSelectAudioDeviceError() {
            SnackBars.alert(root, qsTr("An error occurred while changing one of the audio devices"), {});
        }
        function onSaveSettingsToCloudDone(success: bool) {
            if (success)
                SnackBars.info(root, qsTr("Settings saved successfully"));
            else
                SnackBars.alert(root, qsTr("Oops! Something went wrong while saving the settings"), {});
        }
        function onStatusChanged(status: appStatus) {
            if (CoreViewRules.warnsOfDnd(status))
                root.warnDnd(qsTr("You are in Do Not Disturb mode"));
        }
    }
    Connections {
        target: root.voipBloc
        function onVoipError(error: int) {
            SnackBars.alert(root, root.voipBloc.errorText(error), {});
        }
    }
}
