import QtQuick
import QtQuick.Controls
import Telvano

// The sign-in page ("/login"): the green-white gradient, the credentials form or the account
// picker, and the consent footer. The page makes its controller when it is shown and closes
// it when it goes (LoginSession). Failures of the controller's state show as an alert
// snack bar once per new state.
Item {
    id: root

    objectName: "loginView"

    // The page's controller; a test may give another object with the same methods and state.
    property var controller: session.bloc
    readonly property var loginState: root.controller ? root.controller.state : null
    readonly property bool showsForm: !root.loginState || root.loginState.status === 0

    // Back from the account picker, the form starts empty like the state.
    onShowsFormChanged: {
        if (root.showsForm)
            form.clear();
    }

    function showFailure() {
        if (!root.loginState || !root.loginState.failed)
            return;
        const message = root.loginState.error.length > 0 ? root.loginState.error : qsTr("Authentication failure");
        SnackBars.alert(root, message, {});
    }

    LoginSession {
        id: session
    }

    Connections {
        target: root.controller
        // A state is only published when it differs from the previous one: every failed
        // state is a new failure.
        function onStateChanged() {
            if (root.loginState && root.loginState.failed)
                Qt.callLater(root.showFailure);
        }
    }

    QevLinearGradient {
        objectName: "loginGradient"
        anchors.fill: parent
    }

    Page {
        anchors.fill: parent
        background: null

        LoginForm {
            id: form
            objectName: "loginForm"
            anchors.fill: parent
            visible: root.showsForm
            controller: root.controller
            loginState: root.loginState
            forgotPasswordUrl: session.forgotPasswordUrl
        }
        AccountPicker {
            objectName: "accountPicker"
            anchors.fill: parent
            visible: !root.showsForm
            controller: root.controller
            loginState: root.loginState
        }

        footer: Item {
            implicitHeight: footerText.implicitHeight + 20
            PrivacyPolicy {
                id: footerText
                objectName: "privacyPolicy"
                anchors.fill: parent
                anchors.margins: 10
                termsUrl: session.termsUrl
                privacyUrl: session.privacyUrl
                email: session.email
            }
        }
    }
}
