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
    required property AppNavigator navigator

    objectName: "clientFormPage"
    // Leaving by the back arrow closes the form without a result: the opener reloads nothing.
    returnButtonHandler: () => root.navigator.pop()

    // The route deletes its controller as it closes, which can come before this page has gone
    // (a form closed while it still arrives): the page then shows the empty values below.
    readonly property bool hasBloc: root.contactPageClientActionBloc !== null
    property contactPageClientActionState noState
    property clientFormView noForm
    readonly property contactPageClientActionState formState: root.hasBloc ? root.contactPageClientActionBloc.state : root.noState
    readonly property clientFormView form: root.hasBloc ? root.contactPageClientActionBloc.form : root.noForm

    title: root.args.isCreate ? qsTr("Create new contact") : qsTr("Edit contact")

    Component.onCompleted: root.contactPageClientActionBloc.start(root.args)
    // The alert shows after the frame that shows the new state.
    PresentedSnackBars {
        id: notices
        host: root
    }
    Connections {
        target: root.contactPageClientActionBloc
        function onAlert(text: string) {
            notices.alert(text);
        }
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
                text: root.form.fullName
                errorText: root.form.fullNameError
                onEdited: text => root.contactPageClientActionBloc.setFullName(text)
            }
            // Counted, not listed: a new form after each keystroke must not make the rows
            // again, or the row being typed in would lose the keyboard.
            Repeater {
                model: root.form.sections.length
                delegate: ClientFormSectionView {
                    required property int index
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    sectionIndex: index
                    section: root.form.sections[index]
                    bloc: root.contactPageClientActionBloc
                }
            }
            PrimaryButton {
                objectName: "saveContactButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 12
                Layout.bottomMargin: 20
                text: qsTr("Save contact")
                enabled: root.hasBloc && root.contactPageClientActionBloc.saveEnabled
                pressAction: function() { root.contactPageClientActionBloc.save(); }
            }
        }
    }
}
