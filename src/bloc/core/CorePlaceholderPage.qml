import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Authentication
import Telvano.Core
import Telvano.ContactBook

// The main page's stand-in until the main page is built: an app bar with the title and the
// sign-out action (through the authentication controller), and a note in the body.
Page {
    id: root

    objectName: "corePlaceholderPage"

    required property AuthenticationBloc authenticationBloc
    // Null once the user has signed out (the page is about to go).
    required property CoreSession coreSession
    // The main page's controller; null once the user has signed out.
    required property CoreBloc coreBloc
    // The contact book shared by the contacts tab and every picker of the main page.
    required property ContactBookBloc contactBookBloc
    readonly property string signedInSip: root.coreSession ? root.coreSession.signedInSip : ""

    header: ToolBar {
        Material.background: AppColors.green
        Material.foreground: "white"
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            Label {
                objectName: "coreTitle"
                Layout.fillWidth: true
                text: "Quorvanta Telvano"
                color: "white"
                font.pixelSize: Styles.largeFontSize
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "logoutButton"
                contentItem: Text {
                    text: "\ue879" // exit_to_app
                    font.family: Styles.materialIcons
                    font.pixelSize: 24
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Logout")
                Accessible.name: qsTr("Logout")
                // The root moves to the sign-in page when the new status arrives.
                onClicked: root.authenticationBloc.logout()
            }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 16
        Text {
            objectName: "coreSignedIn"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("You are signed in.")
            font.pixelSize: Styles.largeFontSize
            color: AppColors.nearBlack
        }
        Text {
            objectName: "coreSipLogin"
            Layout.fillWidth: true
            visible: root.signedInSip.length > 0
            horizontalAlignment: Text.AlignHCenter
            text: Translations.format(qsTr("SIP account: {sip}"), {
                    "sip": root.signedInSip
                })
            font.pixelSize: Styles.mediumFontSize
            color: AppColors.nearBlack
            elide: Text.ElideRight
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("The main page is on its way.")
            font.pixelSize: Styles.mediumFontSize
            color: AppColors.black60
        }
    }

    // The close button only asks: the window closes once the agent confirms and the last
    // call has ended.
    Dialog {
        id: closeDialog
        objectName: "closeConfirmation"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Close the application?")
        standardButtons: Dialog.Ok | Dialog.Cancel
        onAccepted: root.coreBloc.confirmClose()
        onRejected: root.coreBloc.cancelClose()
    }

    // The controller asks before the window closes; the dialog shows while it asks.
    readonly property bool asksToClose: root.coreBloc.state.closeWindows && !root.coreBloc.state.confirmedCloseWindows
    onAsksToCloseChanged: {
        if (root.asksToClose && !closeDialog.opened)
            closeDialog.open();
    }
}
