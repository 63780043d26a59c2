import QtQuick
import Telvano.Ui

// A presence badge. `kind` picks the variant: "dot", "dnd", "dndOneHour", "dndAllDay",
// "employeeDnd" (orange "DnD") or "speaking"; `isAvatar` picks the small variant drawn on
// an avatar (white border).
Rectangle {
    id: root

    property string kind: "dot"
    property bool isAvatar: true
    property bool isOnline: true
    property color customColor: "transparent"

    readonly property bool isDot: root.kind === "dot"
    readonly property bool small: root.isAvatar || root.kind === "speaking" || root.kind === "employeeDnd"
    readonly property color fill: {
        switch (root.kind) {
        case "dnd":
            return AppColors.red;
        case "dndOneHour":
        case "employeeDnd":
            return AppColors.orangeDnd;
        case "dndAllDay":
            return AppColors.yellow;
        case "speaking":
            return AppColors.green;
        default:
            if (root.customColor.a > 0)
                return root.customColor;
            return root.isOnline ? AppColors.green : AppColors.red;
        }
    }

    implicitWidth: root.isDot || root.kind === "speaking" ? (root.small ? 16 : 20) : (root.small ? 26 : 32)
    implicitHeight: root.small ? 16 : 20
    width: implicitWidth
    height: implicitHeight
    radius: 10
    color: root.fill
    border.width: root.isAvatar && root.kind !== "speaking" ? 1 : 0
    border.color: "white"

    Row {
        anchors.centerIn: parent
        spacing: 2
        visible: !root.isDot
        PlainText {
            visible: root.kind === "dndOneHour" || root.kind === "dndAllDay" || root.kind === "speaking"
            anchors.verticalCenter: parent.verticalCenter
            text: root.kind === "dndOneHour" ? "\ue192" : root.kind === "dndAllDay" ? "\ue0e9" : "\ue0cd"
            font.family: Styles.materialIcons
            font.pixelSize: root.kind === "speaking" ? 10 : (root.small ? 8 : 10)
            color: "white"
        }
        PlainText {
            visible: root.kind !== "speaking"
            anchors.verticalCenter: parent.verticalCenter
            // Shown unchanged in every language.
            text: root.kind === "dndOneHour" ? "1h" : root.kind === "dndAllDay" ? "1d" : "DnD"
            font.pixelSize: root.small ? 8 : 11
            font.letterSpacing: root.kind === "dnd" || root.kind === "employeeDnd" ? 0.5 : 0.1
            lineHeight: 1.0
            color: "white"
        }
    }
}
