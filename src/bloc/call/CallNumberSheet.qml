import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip

// The frame of the transfer and new-call sheets: the title with its colon, the round dial-pad
// button that opens the dial pad over the sheet, and a white panel of the modal height with
// a number field and the sheet's action.
SheetSurface {
    id: root

    required property VoIPBloc voipBloc
    required property AppNavigator navigator
    property string title
    property string actionText
    property string number

    signal submitted(string number)

    implicitWidth: Styles.displayWidth
    implicitHeight: Styles.displayHeight * 0.6

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 50
            Layout.leftMargin: 20
            Layout.rightMargin: 12
            Text {
                Layout.fillWidth: true
                text: root.title + ":"
                font.pixelSize: Styles.largeFontSize
                font.weight: Font.DemiBold
            }
            DialpadButton {
                objectName: "sheetDialpad"
                implicitWidth: 40
                implicitHeight: 40
                iconSize: 22
                backgroundColor: "#F2F2F2"
                pressAction: () => pad.open({
                        "voipBloc": root.voipBloc,
                        "toneMode": false,
                        "digits": root.number
                    })
            }
        }
        Rectangle {
            objectName: "numberPanel"
            Layout.fillWidth: true
            Layout.preferredHeight: Styles.modalHeight
            radius: 10
            color: "white"
            border.color: AppColors.black12
            RowLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 20
                spacing: 12
                TextField {
                    id: field
                    objectName: "sheetNumber"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Phone number")
                    text: root.number
                    inputMethodHints: Qt.ImhDialableCharactersOnly
                    onTextEdited: root.number = field.text
                    onAccepted: root.submitted(root.number)
                    Component.onCompleted: field.forceActiveFocus()
                }
                PrimaryButton {
                    objectName: "sheetAction"
                    text: root.actionText
                    minimumWidth: 120
                    pressAction: root.number.length > 0 ? () => root.submitted(root.number) : null
                }
            }
        }
    }

    RouteOpener {
        id: pad
        navigator: root.navigator
        name: "CallDialpadSheet"
        kind: RouteOpener.Sheet
        onClosed: result => {
            if (typeof result === "string")
                root.number = result;
        }
    }
}
