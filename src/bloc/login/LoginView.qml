import QtQuick
import QtQuick.Controls
import Telvano.Ui
import Telvano.Login

// The sign-in page ("/login"): the green-white gradient, the credentials form or the account
// picker, and the consent footer. Its route provides the controller for as long as the page
// is shown. Failures of the controller's state show as an alert snack bar once per new state.
Item {
    id: root

    objectName: "loginView"

    required property LoginBloc loginBloc
    readonly property loginState loginState: root.loginBloc.state
    readonly property bool showsForm: root.loginState.status === LoginState.Form

    // Back from the account picker, the form starts empty like the state. The picker opens
    // once the service has answered: the notice that it was asked goes, and the agent reads
    // the accounts without it.
    onShowsFormChanged: {
        if (root.showsForm)
            form.clear();
        else
            form.endProgressNotice();
    }

    // Every failed state is a new failure, which the controller asks this page to show.
    PresentedSnackBars {
        controller: root.loginBloc
        host: root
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
            controller: root.loginBloc
            loginState: root.loginState
        }
        AccountPicker {
            objectName: "accountPicker"
            anchors.fill: parent
            visible: !root.showsForm
            controller: root.loginBloc
            loginState: root.loginState
        }

        footer: Item {
            implicitHeight: footerText.implicitHeight + 20
            PrivacyPolicy {
                id: footerText
                objectName: "privacyPolicy"
                anchors.fill: parent
                anchors.margins: 10
                termsUrl: Links.termsOfUse
                privacyUrl: Links.privacyPolicy
                email: Links.email
            }
        }
    }
}
