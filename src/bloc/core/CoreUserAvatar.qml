import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Telvano.Ui
import Telvano.Core

// The content item names its parts; it is made at once, which is what this view wants.
// qmllint disable deferred-property-id

// The agent's picture in the app bar: a ring in the colour of the agent's status with the
// status badge while the line is registered, a thin orange spinner while it is sought, and a
// still grey ring while the internet is away (a spinner turning for as long as that lasts
// would redraw the window without end).
AbstractButton {
    id: root

    objectName: "coreUserAvatar"

    required property appStatus status
    required property bool registered
    /// Whether the line is being sought now (false while the internet is away).
    property bool seeking: true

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
            border.width: root.registered || !root.seeking ? 2 : 0
            border.color: root.registered ? root.status.color : "#979797"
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
            visible: !root.registered && root.seeking
            running: !root.registered && root.seeking
            Material.accent: "#F2934A"
        }
    }
}
