import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Telvano.Ui
import Telvano.Core

// The navigator and the agent's status are types of the logic library that qmllint
// reads without their members.
// The content item names its parts; it is made at once, which is what this view wants.
// qmllint disable deferred-property-id property type compiler

// The agent's picture in the app bar: a ring in the colour of the agent's status with the
// status badge while the line is registered, a thin orange spinner while it is not.
AbstractButton {
    id: root

    objectName: "coreUserAvatar"

    required property appStatus status
    required property bool registered

    signal tapped

    implicitWidth: 52
    implicitHeight: 52
    hoverEnabled: true
    Accessible.name: root.status.name
    onClicked: root.tapped()

    background: Rectangle {
        radius: width / 2
        color: "black"
        opacity: root.down ? 0.12 : root.hovered ? 0.04 : 0
    }

    contentItem: Item {
        Rectangle {
            id: ring
            objectName: "avatarRing"
            anchors.centerIn: parent
            width: 40
            height: 40
            radius: 20
            color: "transparent"
            border.width: root.registered ? 2 : 0
            border.color: root.status.color
            DummyIcon {
                anchors.centerIn: parent
                width: 32
                height: 32
            }
        }
        StatusIcon {
            objectName: "avatarBadge"
            visible: root.registered
            kind: CoreViewRules.badgeKind(root.status)
            isAvatar: true
            anchors.right: ring.right
            anchors.bottom: ring.bottom
            anchors.rightMargin: root.status.isOnline ? -2 : -10
            anchors.bottomMargin: -2
        }
        BusyIndicator {
            objectName: "avatarSpinner"
            anchors.centerIn: parent
            width: 44
            height: 44
            visible: !root.registered
            running: !root.registered
            Material.accent: "#F2934A"
        }
    }
}
