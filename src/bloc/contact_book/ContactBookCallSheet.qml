import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.ContactBook

// The frame of the call page's "New call" and "Transfer call" sheets: the title with its
// colon and the round dial-pad button, a number field with the sheet's action for a number
// typed by hand, and below them the main page's contact book in the sheet's mode (colleagues
// and departments). A row's button or the action closes the sheet (with the number).
SheetSurface {
    id: root

    required property ContactBookBloc contactBookBloc
    required property VoIPBloc voipBloc
    required property AppNavigator navigator
    property bool isNewCall: false
    property bool isTransferCall: false
    property string title
    property string actionText
    property string number
    property string searchText

    // A number typed and confirmed.
    signal submitted(string number)

    implicitWidth: Styles.displayWidth
    implicitHeight: Math.max(Styles.displayHeight * 0.8, 420)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 50
            Layout.leftMargin: 20
            Layout.rightMargin: 12
            PlainText {
                objectName: "sheetTitle"
                Layout.fillWidth: true
                text: root.title + ":"
                font.pixelSize: Styles.largeFontSize
                font.weight: Font.DemiBold
                color: AppColors.nearBlack
            }
            DialpadButton {
                id: dialpad
                objectName: "sheetDialpad"
                // The pointer resting here shows no tooltip over the dial pad above.
                showToolTip: !pad.isOpen
                implicitWidth: 40
                implicitHeight: 40
                iconSize: 22
                backgroundColor: "#F2F2F2"
                pressAction: () => pad.open({})
            }
        }
        RowLayout {
            objectName: "numberPanel"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 16
            Layout.bottomMargin: 4
            spacing: 12
            TextField {
                id: field
                objectName: "sheetNumber"
                Layout.fillWidth: true
                placeholderText: qsTr("Phone number")
                text: root.number
                inputMethodHints: Qt.ImhDialableCharactersOnly
                onTextEdited: root.number = field.text
                onAccepted: {
                    if (root.number.length > 0)
                        root.submitted(root.number);
                }
            }
            PrimaryButton {
                objectName: "sheetAction"
                text: root.actionText
                minimumWidth: 110
                fontSize: 16
                pressAction: root.number.length > 0 ? () => root.submitted(root.number) : null
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: AppColors.black12
        }
        ContactBookView {
            id: book
            objectName: "sheetContactBook"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contactBookBloc: root.contactBookBloc
            voipBloc: root.voipBloc
            navigator: root.navigator
            isNewCall: root.isNewCall
            isTransferCall: root.isTransferCall
            searchText: root.searchText
            onSearchTextChanged: root.searchText = book.searchText
            onCloseRequested: root.close(undefined)
        }
    }

    // The dial pad in its sheet form, over this sheet; closing it comes back here.
    RouteOpener {
        id: pad
        navigator: root.navigator
        name: RouteNames.dialerSheet
        kind: RouteOpener.Sheet
    }
}
