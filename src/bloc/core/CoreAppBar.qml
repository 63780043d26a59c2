import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.ContactBook
import Telvano.Core

// The main page's app bar: the agent's avatar (presence ring while the line is up, a
// spinner while it connects; a tap opens the drawer), the current tab's title and, on the
// contact book's clients list of a project without a CRM integration, the button that creates
// a client (the list shows page 1 again once the client is saved).
ToolBar {
    id: root

    objectName: "coreAppBar"

    required property CoreBloc coreBloc
    required property VoIPBloc voipBloc
    required property ContactBookBloc contactBookBloc
    required property AppNavigator navigator
    // The line counts as up while registered, or while the transport still stands.
    readonly property bool registered: root.voipBloc.state.registrationStatus === VoIPState.Registered
        || root.voipBloc.state.transportStatus === VoIPState.Connected

    signal avatarTapped

    readonly property bool showsCreateContact: root.coreBloc.state.navigationIndex === 4
        && root.contactBookBloc.state.status === ContactBookState.Loaded
        && root.contactBookBloc.state.currentMainTabIndex === 0
        && root.contactBookBloc.state.currentClientsSubTabIndex === 0
        && !root.contactBookBloc.state.crmIntegrationExists

    CoreContactCreation {
        id: contactCreation
        navigator: root.navigator
        contactBookBloc: root.contactBookBloc
    }

    CoreNavigationMenu {
        id: menu
    }

    implicitHeight: 56
    Material.elevation: 0
    background: Rectangle {
        color: "white"
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: AppColors.black12
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 8

        CoreUserAvatar {
            status: root.coreBloc.state.appStatus
            registered: root.registered
            onTapped: root.avatarTapped()
        }
        PlainLabel {
            objectName: "coreTitle"
            Layout.fillWidth: true
            text: menu.title(root.coreBloc.state.navigationIndex)
            font.family: Styles.openSans
            font.pixelSize: 18
            font.weight: Font.DemiBold
            font.letterSpacing: 0.15
            color: AppColors.black75
            elide: Text.ElideRight
        }
        CreateContactButton {
            objectName: "createContactButton"
            visible: root.showsCreateContact
            Layout.rightMargin: 8
            implicitWidth: 36
            implicitHeight: 36
            iconColor: AppColors.green
            backgroundColor: "transparent"
            toolTip: qsTr("Create new contact")
            pressAction: () => contactCreation.open()
        }
    }
}
