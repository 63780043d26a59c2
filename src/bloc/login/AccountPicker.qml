pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Login

// The choice of one SIP login of one account after the service accepted the credentials:
// a back arrow to the form, the title, then per account its host, its departments and its
// SIP logins as cards ("No sip accounts" when it has none).
Item {
    id: root

    required property LoginBloc controller
    required property loginState loginState

    // One tap on a SIP login; taps while a choice is being authorised are ignored.
    function choose(projectId: double, sip: string) {
        if (root.loginState.optionChosen)
            return;
        root.controller.selectAccount(projectId, sip);
        root.controller.submitAccount();
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 10
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            ToolButton {
                objectName: "pickerBack"
                implicitWidth: 40
                implicitHeight: 40
                focusPolicy: Qt.NoFocus
                contentItem: PlainText {
                    text: "\ue5c4" // arrow_back
                    font.family: Styles.materialIcons
                    font.pixelSize: 24
                    color: AppColors.nearBlack
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                Accessible.name: qsTr("Back")
                onClicked: root.controller.reset()
            }
            PlainText {
                objectName: "pickerTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Select SIP account:")
                font.pixelSize: Styles.extraLargeFontSize
                color: AppColors.nearBlack
                elide: Text.ElideRight
            }
            Item {
                implicitWidth: 40
            }
        }
        Flickable {
            id: flick
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: Math.max(height, list.implicitHeight)
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            // Centred while shorter than the view (the content is then as tall as the view),
            // from the top once it scrolls. Anchors, not script bindings: they need no id
            // that the page's teardown may already have cleared.
            Column {
                id: list
                objectName: "accountList"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                Repeater {
                    model: root.loginState.accountGroups
                    delegate: AccountPickerGroup {
                        required property loginAccountGroup modelData
                        width: list.width
                        account: modelData
                        onChosen: (projectId, sip) => root.choose(projectId, sip)
                    }
                }
            }
        }
    }
}
