import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.CallHistory
import Telvano.ContactBook
import Telvano.ContactPageClientAction

// One call of a calls list: the call type picture (its tooltip the disposition), the name,
// the number when the name is a real name, the duration or scheme and the time, and the call
// button. A tap on the header opens or closes the row's actions on its number (create, add
// to an existing client or edit the client card, message, visitor information, copy).
Item {
    id: root

    objectName: "callHistoryTile"

    property callHistoryRow row
    property VoIPBloc voipBloc: null
    // The page's client card openers; without them the open row shows no actions.
    property ClientCardActions cardActions: null
    property bool isExpanded: false
    property bool showSeparator: true
    readonly property color lineColor: root.row.failed ? "#EB5757" : AppColors.black85

    signal tapped

    implicitHeight: card.height + (root.showSeparator ? 1 : 0)

    Rectangle {
        id: card
        x: 8
        width: root.width - 16
        height: header.height + details.height
        radius: 10
        color: root.isExpanded ? AppColors.searchBackground : (hover.hovered ? "#F7F7F7" : "white")
        clip: true

        HoverHandler {
            id: hover
        }

        RowLayout {
            id: header
            width: parent.width
            height: Math.max(64, texts.implicitHeight + 20)
            spacing: 12

            Item {
                Layout.leftMargin: 12
                Layout.preferredWidth: Styles.iconSize
                Layout.preferredHeight: Styles.iconSize
                SvgPicture {
                    objectName: "callTypePicture"
                    anchors.fill: parent
                    source: "assets/images/call_statuses_and_types/" + root.row.callType + ".svg"
                    fit: SvgPicture.Contain
                }
                HoverHandler {
                    id: iconHover
                }
                PlainToolTip {
                    shown: iconHover.hovered && root.row.disposition.length > 0
                    text: Translations.language.length >= 0 ? Translations.translate(root.row.disposition) : ""
                }
            }

            ColumnLayout {
                id: texts
                Layout.fillWidth: true
                spacing: 2
                PlainText {
                    objectName: "callName"
                    Layout.fillWidth: true
                    text: root.row.name
                    textFormat: Text.PlainText
                    color: root.lineColor
                    font.family: Styles.openSans
                    font.pixelSize: Styles.largeFontSize
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                PlainText {
                    objectName: "callNumber"
                    Layout.fillWidth: true
                    visible: root.row.showNumber
                    text: root.row.number
                    color: root.lineColor
                    font.family: Styles.openSans
                    font.pixelSize: Styles.mediumFontSize
                    elide: Text.ElideRight
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    PlainText {
                        objectName: "callDetail"
                        Layout.fillWidth: true
                        text: root.row.detail
                        textFormat: Text.PlainText
                        color: AppColors.grey
                        font.family: Styles.openSans
                        font.pixelSize: Styles.smallFontSize
                        elide: Text.ElideRight
                        HoverHandler {
                            id: detailHover
                        }
                        PlainToolTip {
                            objectName: "callDetailTip"
                            shown: detailHover.hovered && root.row.detailTooltip.length > 0
                            text: root.row.detailTooltip
                        }
                    }
                    PlainText {
                        objectName: "callTime"
                        text: root.row.time
                        color: AppColors.grey
                        font.family: Styles.openSans
                        font.pixelSize: Styles.smallFontSize
                    }
                }
            }

            // The list tiles' one call button: a SIP name as it is, any other number cleared.
            TileCallButton {
                objectName: "callBackButton"
                Layout.rightMargin: 8
                visible: root.voipBloc !== null
                number: root.row.dialNumber
                clientId: root.row.clientId
                callsCount: root.voipBloc ? root.voipBloc.state.callsCount : 0
                onCallRequested: (number, clientId) => root.voipBloc.callNumber(number, clientId)
            }

            TapHandler {
                onTapped: root.tapped()
            }
        }

        Item {
            id: details
            y: header.height
            width: parent.width
            height: actions.active ? actions.implicitHeight + 12 : 0
            visible: height > 0
            // Made only for the open row: a long list keeps its rows light.
            Loader {
                id: actions
                x: 8
                width: parent.width - 16
                active: root.isExpanded && root.cardActions !== null
                // The linter of Qt 6.4 does not follow this file's id into the component (and
                // a bound component cannot be made by a Loader of a list's delegate).
                // qmllint disable unqualified
                sourceComponent: MenuTile {
                    cardActions: root.cardActions
                    contactId: root.row.contactId
                    clientId: root.row.clientId
                    clientName: root.row.clientName
                    number: root.row.clearedNumber
                }
                // qmllint enable unqualified
            }
        }
    }

    Rectangle {
        visible: root.showSeparator
        anchors.bottom: parent.bottom
        x: 16
        width: root.width - 32
        height: 1
        color: AppColors.black12
    }
}
