pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Core

// The content item names its parts; it is made at once, which is what this view wants.
// qmllint disable deferred-property-id

// The bottom navigation: five tabs, the current one in green, an unread counter on the
// messengers tab. A tap asks the controller to change the tab.
Rectangle {
    id: root

    objectName: "coreNavigationBar"

    required property CoreBloc coreBloc

    implicitHeight: 56
    color: "white"

    CoreNavigationMenu {
        id: menu
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: AppColors.black12
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: menu.count
            delegate: AbstractButton {
                id: item

                required property int index
                readonly property bool selected: root.coreBloc.state.navigationIndex === item.index
                readonly property int badge: item.index === 0 ? root.coreBloc.state.messengersBadge : 0

                objectName: "navItem" + item.index
                Layout.fillWidth: true
                Layout.fillHeight: true
                hoverEnabled: true
                Accessible.name: menu.title(item.index)
                PlainToolTip {
                    shown: item.hovered
                    delay: 600
                    text: menu.title(item.index)
                }
                onClicked: root.coreBloc.navigate(item.index)

                background: Rectangle {
                    color: "black"
                    opacity: item.down ? 0.08 : item.hovered ? 0.03 : 0
                }
                contentItem: Item {
                    MaterialIcon {
                        id: glyph
                        anchors.centerIn: parent
                        width: 28
                        height: 28
                        size: 28
                        text: menu.icons[item.index]
                        color: item.selected ? AppColors.green : AppColors.grey
                    }
                    Rectangle {
                        objectName: "navBadge" + item.index
                        visible: item.badge > 0
                        x: glyph.x + glyph.width - width / 2 - 2
                        y: glyph.y + glyph.height - height + 2
                        width: Math.max(height, count.implicitWidth + 8)
                        height: Math.max(16, count.implicitHeight + 2)
                        radius: height / 2
                        color: "#EB5757"
                        border.width: 1
                        border.color: "white"
                        PlainText {
                            id: count
                            objectName: "navBadgeText" + item.index
                            anchors.centerIn: parent
                            text: item.badge
                            color: "white"
                            font.pixelSize: 12
                        }
                    }
                    Rectangle {
                        visible: item.selected
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        width: 28
                        height: 3
                        radius: 1.5
                        color: AppColors.green
                    }
                }
            }
        }
    }
}
