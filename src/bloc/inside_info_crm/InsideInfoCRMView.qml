pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.InsideInfoCrm

// The CRM panel: the client's name, organisations and number as the CRM knows them, and
// buttons that open the client's lead, deal and contact. An empty number shows nothing.
Item {
    id: root

    required property InsideInfoCRMBloc insideInfoCRMBloc
    property string number
    property string contactId
    property string leadId
    property string externalId

    readonly property insideInfoCRMState crmState: root.insideInfoCRMBloc.state
    readonly property insideInfoCRMContent content: root.insideInfoCRMBloc.content

    implicitWidth: 360
    implicitHeight: root.number.length === 0 ? 0 : body.implicitHeight + 24
    visible: root.number.length > 0

    Component.onCompleted: root.insideInfoCRMBloc.request(root.number, root.contactId, root.leadId, root.externalId)
    // Another number is asked for alone: the ids belonged to the first one.
    onNumberChanged: root.insideInfoCRMBloc.request(root.number, "", "", "")

    PresentedSnackBars {
        id: notices
        host: root
    }
    Connections {
        target: root.insideInfoCRMBloc
        function onAlert(text: string) {
            notices.alert(text);
        }
    }

    ColumnLayout {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 12
        spacing: 8

        LoadingView {
            Layout.alignment: Qt.AlignHCenter
            visible: root.crmState.status === InsideInfoCRMState.Loading
        }
        // Nothing known yet, or a failure: the number and "Retry".
        ColumnLayout {
            objectName: "crmRetryBlock"
            Layout.alignment: Qt.AlignHCenter
            visible: root.crmState.status === InsideInfoCRMState.Empty
                     || root.crmState.status === InsideInfoCRMState.Error
            spacing: 12
            PlainText {
                Layout.alignment: Qt.AlignHCenter
                text: root.insideInfoCRMBloc.prettyNumber(root.number)
                font.pixelSize: 18
                color: AppColors.nearBlack
            }
            PrimaryButton {
                objectName: "crmRetryButton"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Retry")
                pressAction: function() { root.insideInfoCRMBloc.retry(); }
            }
        }
        ColumnLayout {
            objectName: "crmLoadedBlock"
            Layout.fillWidth: true
            visible: root.crmState.status === InsideInfoCRMState.Loaded
            spacing: 6
            TextEdit {
                objectName: "crmTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                readOnly: true
                selectByMouse: true
                wrapMode: Text.Wrap
                text: root.content.title
                textFormat: TextEdit.PlainText
                font.pixelSize: Styles.extraLargeFontSize
                font.weight: Font.DemiBold
                color: AppColors.nearBlack
            }
            PlainText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                visible: root.content.organizations.length > 0
                wrapMode: Text.Wrap
                text: root.content.organizations
                textFormat: Text.PlainText
                font.pixelSize: Styles.largeFontSize
                color: AppColors.black75
            }
            PlainText {
                objectName: "crmNumber"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                visible: root.content.number.length > 0
                text: root.content.number
                font.pixelSize: Styles.mediumFontSize
                color: AppColors.black60
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 6
                spacing: 10
                SecondaryButton {
                    objectName: "crmLeadButton"
                    visible: root.content.leadLink.length > 0
                    text: qsTr("Lead")
                    pressAction: function() { Links.open(root, root.content.leadLink); }
                }
                SecondaryButton {
                    objectName: "crmDealButton"
                    visible: root.content.dealLink.length > 0
                    text: qsTr("Deal")
                    pressAction: function() { Links.open(root, root.content.dealLink); }
                }
                SecondaryButton {
                    objectName: "crmContactButton"
                    visible: root.content.contactLink.length > 0
                    text: qsTr("Contact")
                    pressAction: function() { Links.open(root, root.content.contactLink); }
                }
            }
        }
    }
}
