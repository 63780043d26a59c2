import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.Core

// The main page's app bar: the agent's avatar (presence ring while the line is up, a
// spinner while it connects; a tap opens the drawer) and the current tab's title.
ToolBar {
    id: root

    objectName: "coreAppBar"

    required property CoreBloc coreBloc
    required property VoIPBloc voipBloc
    // The line counts as up while registered, or while the transport still stands.
    readonly property bool registered: root.voipBloc.state.registrationStatus === VoIPState.Registered
        || root.voipBloc.state.transportStatus === VoIPState.Connected

    signal avatarTapped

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
        Label {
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
    }
}
