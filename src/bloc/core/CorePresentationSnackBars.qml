import QtQuick
import Telvano.Ui
import Telvano.Authentication
import Telvano.Voip
import Telvano.Core

// Turns the controllers' one-shot reactions into snack bars. The controllers outlive the
// pages pushed over the main page, so each reaction shows on the page in front when it comes
// (a settings save on the settings menu, a hotkey's answer over the call page) and stays with
// that page: it does not follow the agent to the next one.
Item {
    id: root

    required property CoreBloc coreBloc
    required property VoIPBloc voipBloc
    required property AuthenticationBloc authenticationBloc

    function goOnline() {
        root.coreBloc.setAppStatus(CoreViewRules.fixedStatus(0));
    }

    // The host of the page in front.
    function front(): Item {
        return SnackBars.frontHost(root);
    }

    function warnDnd(message: string) {
        SnackBars.alert(root.front(), message, {
            "showCloseIcon": true,
            "actionText": qsTr("Disable"),
            "actionHandler": () => root.goOnline()
        });
    }

    Connections {
        target: root.authenticationBloc
        function onPresentationError(message: string) {
            SnackBars.alert(root.front(), message, {
                "actionText": qsTr("Retry"),
                "actionHandler": () => root.authenticationBloc.refreshUser()
            });
        }
    }
    Connections {
        target: root.coreBloc
        function onHotkeyAction(message: string) {
            SnackBars.info(root.front(), Translations.translate(message));
        }
        function onCustomStatusError() {
            root.warnDnd(qsTr("Your custom status no longer exists, you are switched to \"Do Not Disturb\""));
        }
        function onSelectAudioDeviceError() {
            SnackBars.alert(root.front(), qsTr("An error occurred while changing one of the audio devices"), {});
        }
        function onSaveSettingsToCloudDone(success: bool) {
            if (success)
                SnackBars.info(root.front(), qsTr("Settings saved successfully"));
            else
                SnackBars.alert(root.front(), qsTr("Oops! Something went wrong while saving the settings"), {});
        }
        function onStatusChanged(status: appStatus) {
            if (CoreViewRules.warnsOfDnd(status))
                root.warnDnd(qsTr("You are in Do Not Disturb mode"));
        }
        function onStatusReportFailed(status: appStatus) {
            SnackBars.alert(root.front(), Translations.format(qsTr("The service did not accept the status \"{status}\". Your status has not changed."), {
                "status": Translations.translate(status.name)
            }), {});
        }
    }
    Connections {
        target: root.voipBloc
        function onVoipError(error: int) {
            SnackBars.alert(root.front(), root.voipBloc.errorText(error), {});
        }
    }
}
