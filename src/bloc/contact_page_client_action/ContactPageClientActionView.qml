pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.ContactPageClientAction

// The client form: the full name and up to five phones, e-mail addresses and messenger
// links, each checked as it is typed; "Save contact" is on only while every entry is valid.
SimplePage {
    id: root

    required property ContactPageClientActionBloc contactPageClientActionBloc
    required property contactPageClientActionArgs args

    readonly property contactPageClientActionState formState: root.contactPageClientActionBloc.state

    title: root.args.isCreate ? qsTr("Create new contact") : qsTr("Edit contact")

    function showAlert(text: string) {
        alertTimer.text = text;
        alertTimer.restart();
    }

    Component.onCompleted: {
        root.contactPageClientActionBloc.alert.connect(root.showAlert);
        root.contactPageClientActionBloc.start(root.args);
    }
    // The alert waits for the frame that shows the new state.
    Timer {
        id: alertTimer
        property string text
        interval: 0
        onTriggered: SnackBars.alert(root, alertTimer.text)
    }

    LoadingView {
        anchors.centerIn: parent
        visible: root.formState.status === ContactPageClientActionState.Loading
                 || root.formState.status === ContactPageClientActionState.Saved
    }
    ErrorPage {
        objectName: "clientFormError"
        anchors.fill: parent
        visible: root.formState.status === ContactPageClientActionState.Error
        message: root.formState.message
        reloadAction: function() { root.contactPageClientActionBloc.reload(); }
    }
    ScrollView {
        id: scroll
        anchors.fill: parent
        visible: root.formState.status === ContactPageClientActionState.Loaded
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 8
            ContactPageField {
                objectName: "fullNameField"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 12
                label: qsTr("Full name")
                hint: qsTr("Enter name")
                leadingIcon: "\ue7fd"
                text: root.contactPageClientActionBloc.form.fullName
                errorText: root.contactPageClientActionBloc.form.fullNameError
                onEdited: text => root.contactPageClientActionBloc.setFullName(text)
            }
            Repeater {
                model: root.contactPageClientActionBloc.form.sections
                delegate: ClientFormSectionView {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    bloc: root.contactPageClientActionBloc
                }
            }
            PrimaryButton {
                objectName: "saveContactButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 12
                Layout.bottomMargin: 20
                text: qsTr("Save contact")
                enabled: root.contactPageClientActionBloc.saveEnabled
                pressAction: function() { root.contactPageClientActionBloc.save(); }
            }
        }
    }
}
