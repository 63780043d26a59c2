import QtQuick
import QtQuick.Layouts
import Telvano.Ui

// One card of an expandable list: the header takes the taps; the open part grows and fades
// in over 300 ms (the fade runs over the last 70 % of an opening).
Item {
    id: root

    property Component leading: null
    property Component trailing: null
    property Component title: null
    property Component subtitle: null
    property Component expandedContent: null
    property bool isExpanded: false
    property real borderRadius: 10
    readonly property real progress: root.animatedProgress
    property real animatedProgress: root.isExpanded ? 1 : 0

    signal tapped

    implicitHeight: card.implicitHeight + 4
    implicitWidth: 300

    Behavior on animatedProgress {
        enabled: root.ready
        NumberAnimation {
            duration: 300
            easing.type: Easing.InOutCubic
        }
    }
    property bool ready: false
    Component.onCompleted: root.ready = true

    Rectangle {
        id: card
        x: 6
        y: 2
        width: root.width - 12
        implicitHeight: header.implicitHeight + 1 + body.height
        radius: root.borderRadius
        color: root.isExpanded ? AppColors.searchBackground : "transparent"
        clip: true

        Item {
            id: header
            objectName: "tileHeader"
            width: parent.width
            implicitHeight: headerRow.implicitHeight + 24
            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.margins: 12
                spacing: 12
                Loader {
                    visible: root.leading !== null
                    sourceComponent: root.leading
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Loader {
                        Layout.fillWidth: true
                        sourceComponent: root.title
                    }
                    Loader {
                        Layout.fillWidth: true
                        visible: root.subtitle !== null
                        sourceComponent: root.subtitle
                    }
                }
                Loader {
                    sourceComponent: root.trailing
                }
            }
            TapHandler {
                onTapped: root.tapped()
            }
        }
        Rectangle {
            objectName: "tileDivider"
            y: header.height
            width: parent.width
            height: 1
            color: AppColors.black12
        }
        Item {
            id: body
            objectName: "tileBody"
            y: header.height + 1
            width: parent.width
            height: (actions.implicitHeight + 24) * root.animatedProgress
            clip: true
            Loader {
                id: actions
                x: 12
                y: 12
                width: parent.width - 24
                sourceComponent: root.expandedContent
                opacity: Math.max(0, (root.animatedProgress - 0.3) / 0.7)
            }
        }
    }
}
