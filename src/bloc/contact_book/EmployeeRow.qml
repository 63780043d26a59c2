import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.ContactBook

// One colleague: the avatar with the presence ring and badge, the name (with "It's you" on
// the agent's own entry), the presence text, the extension, and the end button of the mode.
Item {
    id: root

    required property contactBookEmployee modelData
    required property int index
    required property VoIPBloc voipBloc
    property bool isTransferCall: false
    property bool isNewCall: false
    property bool isTransferDialog: false
    property string dialogId

    signal closeRequested
    signal openEmployeeRequested(string extensionNumber)
    signal transferDialogRequested(string name, string veskId)

    objectName: "employeeRow" + root.index
    implicitHeight: 72

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        spacing: 14

        AbstractButton {
            objectName: "employeeAvatar"
            implicitWidth: 48
            implicitHeight: 48
            enabled: !root.isTransferDialog
            onClicked: root.openEmployeeRequested(root.modelData.extensionNumber)
            background: null
            contentItem: Item {
                Avatar {
                    anchors.fill: parent
                    name: root.modelData.fio
                    size: 48
                    backgroundColor: AppColors.lightGreen
                    statusColor: root.modelData.presenceColor
                }
                EmployeeStatusIcon {
                    x: parent.width - width + (root.modelData.isDoNotDisturb ? 8 : 4)
                    y: parent.height - height + 2
                    type: root.modelData.badgeType
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            // The name, cut to the room left by the "It's you" badge that follows it.
            Item {
                id: nameRow
                Layout.fillWidth: true
                implicitHeight: nameText.implicitHeight
                PlainText {
                    id: nameText
                    objectName: "employeeName"
                    width: Math.min(nameText.implicitWidth, nameRow.width - (youBadge.visible ? youBadge.width + 6 : 0))
                    text: root.modelData.fio
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Styles.mediumFontSize
                    font.weight: Font.DemiBold
                    color: AppColors.nearBlack
                    HoverHandler {
                        id: nameHover
                    }
                    PlainToolTip {
                        shown: nameHover.hovered && nameText.truncated
                        text: root.modelData.fio
                    }
                }
                Rectangle {
                    id: youBadge
                    x: nameText.width + 6
                    anchors.verticalCenter: nameText.verticalCenter
                    visible: root.modelData.isCurrentUser
                    implicitWidth: youText.implicitWidth + 12
                    implicitHeight: youText.implicitHeight + 4
                    radius: height / 2
                    color: AppColors.green
                    PlainText {
                        id: youText
                        anchors.centerIn: parent
                        text: qsTr("It's you")
                        font.pixelSize: Styles.smallFontSize
                        color: "white"
                    }
                }
            }
            PlainText {
                visible: root.modelData.hasStatus && root.modelData.statusTitle.length > 0
                text: root.modelData.statusTitle
                textFormat: Text.PlainText
                font.pixelSize: Styles.smallFontSize
                font.weight: Font.Bold
                color: root.modelData.presenceColor
            }
            PlainText {
                text: qsTr("Ext. number") + ": " + root.modelData.extensionNumber
                textFormat: Text.PlainText
                font.pixelSize: Styles.smallFontSize
                color: AppColors.grey
            }
        }

        TileActionButton {
            voipBloc: root.voipBloc
            number: root.modelData.extensionNumber
            isTransferCall: root.isTransferCall
            isCloseAfterCall: root.isNewCall
            isTransferDialog: root.isTransferDialog
            isDisabled: root.modelData.isDisabled
            isDialogTransferDisabled: root.modelData.isOwn
            dialogId: root.dialogId
            veskId: root.modelData.veskId
            name: root.modelData.fio
            onCloseRequested: root.closeRequested()
            onTransferDialogRequested: (name, veskId) => root.transferDialogRequested(name, veskId)
        }
    }
    // The line starts under the name, not under the picture.
    ListSeparator {
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 78 - Styles.sizeTileTitle
    }
}
