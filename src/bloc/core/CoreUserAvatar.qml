import QtQuick
import QtQuick.Controls
import Telvano.Ui
import Telvano.Core

// The content item names its parts; it is made at once, which is what this view wants.
// qmllint disable deferred-property-id

// The agent's picture in the app bar: a ring in the colour of the agent's status with the
// status badge while the line is registered, and a thin orange spinner while it is not. The
// line may stay down for hours (the internet away): the spinner turns in steps, a few frames
// a second.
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
        SteppedSpinner {
            objectName: "avatarSpinner"
            anchors.centerIn: parent
            width: 42
            height: 42
            visible: !root.registered
            running: !root.registered
            color: "#F2934A"
            lineWidth: 1.5
        }
    }
}
