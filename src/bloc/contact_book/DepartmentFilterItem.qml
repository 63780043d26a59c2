import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.ContactBook

// The content holds ids of its own, so it is made at once rather than deferred.
// qmllint disable deferred-property-id

// One entry of the department filter menu: the name and a checkbox read from the filter when
// the menu opens; a change adds or removes the department at once and keeps the menu open.
MenuItem {
    id: root

    required property ContactBookBloc contactBookBloc
    property string departmentId
    property string label
    // In the filter when the menu opened.
    property bool isChosen: false

    objectName: "departmentItem_" + root.departmentId
    implicitHeight: 48

    contentItem: RowLayout {
        spacing: 8
        PlainText {
            Layout.fillWidth: true
            text: root.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Styles.mediumFontSize
        }
        CheckBox {
            id: box
            checked: root.isChosen
            onToggled: root.contactBookBloc.setDepartmentFilter(root.departmentId, box.checked)
        }
    }
    // Choosing the entry itself only closes the menu.
}
