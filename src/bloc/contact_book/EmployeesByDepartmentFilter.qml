pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQml.Models
import Telvano.Ui
import Telvano.ContactBook

// The department filter: a filter icon opening a menu of the departments and "No department",
// each with a checkbox; ticking one adds it to the filter at once and the menu stays open.
AbstractButton {
    id: root

    required property ContactBookBloc contactBookBloc

    objectName: "departmentFilter"
    implicitWidth: 36
    implicitHeight: 36
    hoverEnabled: true
    background: Rectangle {
        radius: width / 2
        color: "black"
        opacity: root.hovered ? 0.05 : 0
    }
    contentItem: MaterialIcon {
        text: "\ue152" // filter_list
        color: root.contactBookBloc.state.onlyDepartments.length > 0 ? AppColors.green : AppColors.black60
    }
    onClicked: menu.open()

    Menu {
        id: menu
        objectName: "departmentMenu"
        y: root.height

        Instantiator {
            model: root.contactBookBloc.state.allDepartments
            delegate: DepartmentFilterItem {
                id: entry
                required property contactBookDepartment modelData
                contactBookBloc: root.contactBookBloc
                departmentId: entry.modelData.id
                label: entry.modelData.name
                isChosen: entry.modelData.isChosen
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object as Item)
            onObjectRemoved: (index, object) => menu.removeItem(object as Item)
        }
        DepartmentFilterItem {
            contactBookBloc: root.contactBookBloc
            departmentId: "none"
            label: qsTr("No department")
            isChosen: root.contactBookBloc.state.noDepartmentChosen
        }
    }
}
