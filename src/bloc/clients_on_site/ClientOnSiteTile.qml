import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.ClientsOnSite
import Telvano.ContactBook
import Telvano.ContactPageClientAction

// One visitor: the numbered user picture, the name (or number), the page being read as a
// link cut to the window's width, the time on the site and the call button. A tap on the
// header opens or closes the row's actions on the visitor's number (create, add to an
// existing client or edit the client card, message, visitor information, copy).
Item {
    id: root

    objectName: "clientOnSiteTile"

    property clientOnSiteRow row
    property VoIPBloc voipBloc: null
    // The page's client card openers; without them the open row shows no actions.
    property ClientCardActions cardActions: null
    property bool isExpanded: false
    property bool showSeparator: true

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
            height: Math.max(76, texts.implicitHeight + 20)
            spacing: 12

            SvgPicture {
                objectName: "visitorPicture"
                Layout.leftMargin: 8
                Layout.preferredWidth: 56
                Layout.preferredHeight: 56
                source: root.row.picture
                fit: SvgPicture.Contain
            }

            ColumnLayout {
                id: texts
                Layout.fillWidth: true
                spacing: 2
                PlainText {
                    objectName: "visitorTitle"
                    Layout.fillWidth: true
                    text: root.row.title
                    textFormat: Text.PlainText
                    color: AppColors.black85
                    font.family: Styles.openSans
                    font.pixelSize: Styles.largeFontSize
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                RowLayout {
                    Layout.fillWidth: true
                    visible: root.row.currentPage.length > 0
                    spacing: 4
                    MaterialIcon {
                        text: "\ue157" // link
                        size: Styles.smallFontSize + 2
                        color: AppColors.green
                    }
                    HyperlinkButton {
                        objectName: "visitorPage"
                        Layout.fillWidth: true
                        text: StrHelper.ellipsis(Styles.ellipsisLinkLength, root.row.currentPage)
                        url: root.row.currentPage
                        fontSize: Styles.smallFontSize
                    }
                }
                PlainText {
                    objectName: "visitorDuration"
                    Layout.fillWidth: true
                    text: root.row.duration
                    color: AppColors.grey
                    font.family: Styles.openSans
                    font.pixelSize: Styles.smallFontSize
                }
            }

            // The list tiles' one call button: a SIP name as it is, any other number cleared.
            TileCallButton {
                objectName: "callVisitorButton"
                Layout.rightMargin: 8
                visible: root.voipBloc !== null
                number: root.row.number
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
                    clientName: root.row.name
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
