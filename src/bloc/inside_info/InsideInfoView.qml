pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.InsideInfo
import Telvano.InsideInfoCrm
import Telvano.InsideInfoQev

// What is known about a client on one scrolling page: the CRM panel for the number (when
// there is one) and the visitor-insight panel under it.
SimplePage {
    id: root

    required property InsideInfoCRMBloc insideInfoCRMBloc
    required property InsideInfoQEVBloc insideInfoQEVBloc
    required property insideInfoArgs args

    title: qsTr("Ostrel info")

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        // Shown for good while the page is longer than the window; a short page has none.
        ScrollBar.vertical.policy: scroll.contentHeight > scroll.availableHeight ? ScrollBar.AlwaysOn
                                                                                 : ScrollBar.AlwaysOff
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 16
            InsideInfoCRMView {
                objectName: "crmPanel"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                visible: root.args.hasNumber
                insideInfoCRMBloc: root.insideInfoCRMBloc
                number: root.args.number
                contactId: root.args.id
                leadId: root.args.leadId
                externalId: root.args.externalId
            }
            InsideInfoQEVView {
                objectName: "qevPanel"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.bottomMargin: 20
                insideInfoQEVBloc: root.insideInfoQEVBloc
                clientId: root.args.clientId
            }
        }
    }
}
