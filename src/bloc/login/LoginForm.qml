import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Login

// The credentials form of the sign-in page: logo, user name, password, the link to the
// password recovery, then "Login" (or the progress circle while signing in) and the Google
// sign-in button. Field errors come from the controller's state, which shows them only for
// touched, invalid fields.
Item {
    id: root

    required property LoginBloc controller
    required property loginState loginState

    // Empties both fields (the state has been reset).
    function clear() {
        usernameField.text = "";
        passwordField.text = "";
    }

    // Sends the form when both fields are valid; otherwise does nothing.
    function submitForm() {
        if (!root.loginState.valid)
            return;
        progressNotice.start();
        root.controller.submit();
    }

    // Takes the progress notice away (the service has answered: the account picker opens, or a
    // failure's alert replaces it anyway).
    function endProgressNotice() {
        progressNotice.stop();
        if (root.progressBar)
            root.progressBar.close();
        root.progressBar = null;
    }

    // The notice on screen while the credentials are checked; null once it is gone.
    property SnackBar progressBar: null

    // The progress notice goes up after the tap's frame.
    Timer {
        id: progressNotice
        interval: 0
        onTriggered: {
            const host = SnackBars.findHost(root) as SnackBarHost;
            if (host)
                root.progressBar = host.showInfo(qsTr("Authentication in progress")) as SnackBar;
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16

        QuorvaLogo {
            Layout.alignment: Qt.AlignHCenter
        }
        Item {
            // A flexible gap of up to 50: it shrinks first when the window is low.
            Layout.preferredHeight: root.height >= 620 ? 50 : Math.max(0, 50 - (620 - root.height) / 2)
        }
        LoginField {
            id: usernameField
            objectName: "usernameField"
            Layout.fillWidth: true
            label: qsTr("SIP account name / Email")
            hint: qsTr("Username")
            maximumLength: 120
            errorText: root.loginState.usernameError
            onEdited: text => root.controller.usernameChanged(text.trim())
        }
        PasswordField {
            id: passwordField
            objectName: "passwordField"
            Layout.fillWidth: true
            label: qsTr("Password")
            hint: qsTr("Password")
            maximumLength: 120
            errorText: root.loginState.passwordError
            onEdited: text => root.controller.passwordChanged(text)
            onSubmitted: root.submitForm()
        }
        HyperlinkButton {
            objectName: "forgotPasswordLink"
            Layout.alignment: Qt.AlignRight
            text: qsTr("Forgot your password?")
            url: Links.forgotPassword
            fontSize: 14
        }
        CircularIndicator {
            objectName: "loginProgress"
            Layout.alignment: Qt.AlignHCenter
            visible: root.loginState.inProgress
        }
        PrimaryButton {
            objectName: "loginButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 48 + 20 // the button's 10-pixel insets above and below
            visible: !root.loginState.inProgress
            text: qsTr("Login")
            fontSize: Styles.largeFontSize
            fontWeight: Font.Light
            pressAction: () => root.submitForm()
        }
        GoogleSignInButton {
            objectName: "googleButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 48 + 20
            visible: !root.loginState.inProgress
            pressAction: () => root.controller.requestGoogleSignIn()
        }
    }
}
