pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Volubio

// The strip under a dialogue's title, chosen by ChatHeader.strip: the CRM records to open,
// the contact-details request, the phone-number request (a menu of languages), or sending
// the client to the CRM. Each action is a signal for the page to forward.
Item {
    id: root

    required property int kind // ChatHeaderStrip kind
    property var entities: [] // crmEntity values

    signal requestContactDetails
    signal requestPhoneNumber(string message)
    signal sendToCrm

    implicitHeight: root.kind === ChatHeaderStrip.None ? 0 : 35
    visible: root.kind !== ChatHeaderStrip.None

    RowLayout {
        objectName: "crmEntities"
        anchors.fill: parent
        anchors.margins: 2
        visible: root.kind === ChatHeaderStrip.CrmEntities
        spacing: 6
        Repeater {
            model: root.kind === ChatHeaderStrip.CrmEntities ? root.entities : []
            delegate: Button {
                required property crmEntity modelData
                Layout.fillWidth: true
                Layout.fillHeight: true
                flat: true
                text: modelData.label
                font.capitalization: Font.MixedCase
                font.pixelSize: Styles.mediumFontSize
                background: Rectangle {
                    radius: 8
                    color: "#FFE3F3E4"
                }
                onClicked: Links.open(root, modelData.url)
            }
        }
    }
    HeaderStripBar {
        objectName: "requestContacts"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: root.kind === ChatHeaderStrip.RequestContacts
        glyph: "\ue0cf" // contact_phone
        label: qsTr("Request contact details")
        onTapped: root.requestContactDetails()
    }
    HeaderStripBar {
        objectName: "requestPhone"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: root.kind === ChatHeaderStrip.RequestPhone
        glyph: "\ue0cf" // contact_phone
        label: qsTr("Request phone number")
        // The languages drop down from the bar, across its width, wherever it was tapped.
        onTapped: languages.open()

        Menu {
            id: languages
            objectName: "phoneRequestMenu"
            x: 0
            y: parent.height
            width: parent.width
            Repeater {
                model: ChatHeader.phoneRequestLanguages()
                delegate: MenuItem {
                    required property string modelData
                    implicitHeight: 48
                    text: modelData
                    onTriggered: root.requestPhoneNumber(ChatHeader.phoneRequestMessage(modelData))
                }
            }
        }
    }
    HeaderStripBar {
        objectName: "sendToCrm"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: root.kind === ChatHeaderStrip.SendToCrm
        color: "#FFC1E4C2"
        textColor: AppColors.nearBlack
        picture: "qrc:/assets/images/popup_menu_icons/sendToCRM.svg"
        label: qsTr("Send client data to CRM")
        onTapped: root.sendToCrm()
    }
}
