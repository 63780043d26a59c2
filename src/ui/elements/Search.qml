import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// The 40-high search bar of the contact lists. Every change of the text is reported at
// once through `edited`; the clear button (when shown) only calls `clearRequested`. A tap
// outside the bar takes the keyboard focus away from it.
Rectangle {
    id: root

    property alias text: field.text
    property bool autofocus: false
    property bool showClear: false
    readonly property alias field: field

    signal edited(string text)
    signal clearRequested

    implicitHeight: 40
    implicitWidth: 300
    radius: 20
    color: AppColors.searchBackground

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        spacing: 8
        PlainText {
            text: "\ue8b6" // search
            font.family: Styles.materialIcons
            font.pixelSize: 24
            color: AppColors.grey
        }
        TextField {
            id: field
            Layout.fillWidth: true
            background: null
            focus: root.autofocus
            placeholderText: qsTr("Search")
            placeholderTextColor: AppColors.grey
            color: AppColors.black75
            selectionColor: AppColors.textSelection
            font.pixelSize: Styles.largeFontSize
            font.letterSpacing: 0.44
            topPadding: 0
            bottomPadding: 0
            verticalAlignment: TextInput.AlignVCenter
            onTextEdited: root.edited(field.text)
            Component.onCompleted: {
                if (root.autofocus)
                    field.forceActiveFocus();
            }
        }
        ToolButton {
            id: clear
            objectName: "searchClear"
            visible: root.showClear
            // Clearing keeps the typing where it is.
            focusPolicy: Qt.NoFocus
            implicitWidth: 36
            implicitHeight: 36
            contentItem: PlainText {
                text: "\ue5cd" // close
                font.family: Styles.materialIcons
                font.pixelSize: 24
                color: AppColors.grey
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            PlainToolTip {
                shown: clear.hovered
                text: qsTr("Clear")
            }
            onClicked: root.clearRequested()
        }
    }

    TapOutsideUnfocus {
        target: field
        area: root
    }
}
