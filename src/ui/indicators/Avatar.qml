import QtQuick
import Telvano.Ui

// A round avatar: the photo or the initials of `name` in white; with `statusColor` a ring
// and a status dot; with `isMobile` (and no status colour) a phone badge.
Item {
    id: root

    property string name
    property url image
    property real size: 48
    property bool isMobile: false
    property color backgroundColor: AppColors.lightBlue
    property color statusColor: "transparent"
    // Large avatars (a contact's page) take larger initials.
    property real initialsPixelSize: Styles.largeFontSize
    readonly property bool hasStatus: root.statusColor.a > 0
    // The program's one rule for initials, so an avatar names someone as the records do.
    readonly property string initials: StrHelper.getInitials(root.name)

    implicitWidth: root.size
    implicitHeight: root.size

    Rectangle {
        id: circle
        anchors.fill: parent
        radius: width / 2
        color: root.backgroundColor
        border.width: root.hasStatus ? 2 : 0
        border.color: root.statusColor
        clip: true

        Image {
            anchors.fill: parent
            anchors.margins: circle.border.width
            visible: String(root.image).length > 0
            source: root.image
            fillMode: Image.PreserveAspectCrop
        }
        PlainText {
            objectName: "avatarInitials"
            anchors.centerIn: parent
            visible: String(root.image).length === 0
            text: root.initials
            color: "white"
            font.pixelSize: root.initialsPixelSize
            font.weight: Font.DemiBold
            font.letterSpacing: 0.15
        }
    }
    Rectangle {
        objectName: "avatarStatusDot"
        visible: root.hasStatus
        width: 12
        height: 12
        radius: 6
        color: root.statusColor
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
    Rectangle {
        objectName: "avatarMobileBadge"
        visible: root.isMobile && !root.hasStatus
        width: root.size / 3
        height: width
        radius: width / 2
        color: AppColors.grey
        border.width: 1
        border.color: "white"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        PlainText {
            anchors.centerIn: parent
            text: "\ue324" // phone_android
            font.family: Styles.materialIcons
            font.pixelSize: root.size / 6
            color: "white"
        }
    }
}
