import QtQuick
import QtTest
import Telvano.Ui

Item {
    id: page
    width: 400
    height: 710

    SnackBarHost {
        id: host
    }
    Item {
        id: deepChild
        Item {
            id: deeper
        }
    }

    TestCase {
        name: "SnackBars"
        when: windowShown

        function cleanup() {
            host.hide();
        }

        function test_alertReplacesAlert() {
            const first = host.showAlert("First", {});
            compare(host.current, first);
            const second = host.showAlert("Second", {});
            compare(host.current, second);
            compare(host.current.message, "Second");
            let bars = 0;
            for (let i = 0; i < host.children.length; ++i)
                bars += host.children[i].message !== undefined ? 1 : 0;
            compare(bars, 1);
        }

        function test_infoReplacesAlert() {
            host.showAlert("Failed", {});
            const info = host.showInfo("Saved");
            compare(host.current, info);
            compare(info.seconds, 4);
            compare(info.background, AppColors.lightGreen);
            compare(info.textColor, AppColors.nearBlack);
            verify(!info.hasAction);
            verify(!info.hasDismiss);
        }

        function test_alertDefaults() {
            const alert = host.showAlert("Failed", {});
            compare(alert.seconds, 20);
            verify(!alert.persistent);
            compare(alert.background, AppColors.alertBackground);
            verify(alert.hasDismiss);
            verify(!alert.showCloseIcon);
        }

        function test_persistentAlert() {
            const alert = host.showAlert("Stays", { autoHide: false, showCloseIcon: true });
            compare(alert.seconds, 31536000);
            verify(alert.persistent);
            verify(alert.showCloseIcon);
        }

        function test_callerActionReplacesDismiss() {
            let taps = 0;
            const alert = host.showAlert("Failed", { actionText: "Retry", actionHandler: () => taps++ });
            verify(alert.hasAction);
            verify(!alert.hasDismiss);
            const action = findChild(alert, "snackBarAction");
            compare(action.text, "Retry");
            mouseClick(action);
            compare(taps, 1);
            compare(host.current, null);
        }

        function test_linkNeedsAnAddress() {
            const noLink = host.showAlert("Message", { link: "", linkText: "open" });
            compare(findChild(noLink, "snackBarMessage").text, "Message");
            const withLink = host.showAlert("Message ", { link: "https://example.com", linkText: "open" });
            verify(findChild(withLink, "snackBarMessage").text.indexOf("href") > 0);
        }

        function test_infoHidesAfterItsDuration() {
            const info = host.showInfo("Saved");
            info.seconds = 0.2; // shorten the 4 s for the test
            tryCompare(host, "current", null, 2000);
        }

        function test_commandFindsTheNearestHost() {
            compare(SnackBarType.Alert, 0);
            compare(SnackBarType.Info, 1);
            verify(SnackBars.info(deeper, "Found"));
            compare(host.current.message, "Found");
            verify(SnackBars.show(deeper, SnackBarType.Alert, "Alert"));
            compare(host.current.seconds, 20);
            verify(SnackBars.show(deeper, SnackBarType.Info, "Info"));
            compare(host.current.seconds, 4);
        }
    }
}
