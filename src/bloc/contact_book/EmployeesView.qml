pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.ContactBook

// The employees tab: the search box, the online-only filter and the department filter over
// the colleagues of the project (filtered for display), each with the end button of the mode.
Item {
    id: root

    required property ContactBookBloc contactBookBloc
    required property VoIPBloc voipBloc
    property bool isTransferCall: false
    property bool isNewCall: false
    property bool isTransferDialog: false
    property string dialogId
    property string searchText

    signal searched(string text)
    signal closeRequested
    signal openEmployeeRequested(string extensionNumber)
    signal transferDialogRequested(string name, string veskId)

    objectName: "employeesView"

    readonly property bool projectHasNoEmployees: root.contactBookBloc.state.employees.length === 0
                                                  && !root.contactBookBloc.state.onlyOnline
                                                  && root.contactBookBloc.state.onlyDepartments.length === 0
                                                  && root.contactBookBloc.state.search.length === 0

    EmptyPage {
        objectName: "employeesEmpty"
        anchors.fill: parent
        visible: root.projectHasNoEmployees
        key: qsTr("This list of employees is empty. Add the employee to your Quorvanta project or contact the administrator.")
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !root.projectHasNoEmployees
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 10
            spacing: 6
            ContactBookSearchBox {
                Layout.preferredWidth: root.width * 0.58
                contactBookBloc: root.contactBookBloc
                text: root.searchText
                onSearched: text => root.searched(text)
            }
            Item {
                Layout.fillWidth: true
            }
            PlainText {
                text: qsTr("Online")
                font.pixelSize: Styles.mediumFontSize
                color: AppColors.nearBlack
            }
            CheckBox {
                id: onlineBox
                objectName: "onlineFilter"
                checked: root.contactBookBloc.state.onlyOnline
                onToggled: root.contactBookBloc.setOnlyOnline(onlineBox.checked)
            }
            EmployeesByDepartmentFilter {
                contactBookBloc: root.contactBookBloc
            }
        }

        ListView {
            id: list
            objectName: "employeesList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.contactBookBloc.state.employees
            ScrollBar.vertical: ScrollBar {}
            delegate: EmployeeRow {
                width: ListView.view.width
                voipBloc: root.voipBloc
                isTransferCall: root.isTransferCall
                isNewCall: root.isNewCall
                isTransferDialog: root.isTransferDialog
                dialogId: root.dialogId
                onCloseRequested: root.closeRequested()
                onOpenEmployeeRequested: extension => root.openEmployeeRequested(extension)
                onTransferDialogRequested: (name, veskId) => root.transferDialogRequested(name, veskId)
            }
        }
    }
}
