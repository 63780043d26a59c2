pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.ContactBook

// The departments tab: the search box over the project's departments (filtered for display),
// each with its host and extension and a call or transfer button.
Item {
    id: root

    required property ContactBookBloc contactBookBloc
    required property VoIPBloc voipBloc
    property bool isTransferCall: false
    property bool isNewCall: false
    property string searchText

    signal searched(string text)
    signal closeRequested

    objectName: "departmentsView"

    readonly property bool projectHasNoDepartments: root.contactBookBloc.state.departments.length === 0
                                                    && root.contactBookBloc.state.search.length === 0

    EmptyPage {
        objectName: "departmentsEmpty"
        anchors.fill: parent
        visible: root.projectHasNoDepartments
        key: qsTr("This list of departments is empty. Add the department to your Quorvanta project or contact the administrator.")
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !root.projectHasNoDepartments
        spacing: 0

        ContactBookSearchBox {
            Layout.fillWidth: true
            Layout.margins: 10
            contactBookBloc: root.contactBookBloc
            text: root.searchText
            onSearched: text => root.searched(text)
        }

        ListView {
            objectName: "departmentsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.contactBookBloc.state.departments
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                id: row
                required property contactBookDepartment modelData
                width: ListView.view.width
                implicitHeight: 76
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 12
                    spacing: 14
                    Avatar {
                        name: row.modelData.name
                        size: 40
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 1
                        PlainText {
                            id: departmentName
                            objectName: "departmentName"
                            Layout.fillWidth: true
                            text: row.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Styles.mediumFontSize
                            font.weight: Font.DemiBold
                            color: AppColors.nearBlack
                            HoverHandler {
                                id: nameHover
                            }
                            PlainToolTip {
                                shown: nameHover.hovered && departmentName.truncated
                                text: row.modelData.name
                            }
                        }
                        PlainText {
                            Layout.fillWidth: true
                            text: root.contactBookBloc.state.host
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Styles.smallFontSize
                            color: AppColors.grey
                        }
                        PlainText {
                            text: row.modelData.extensionNumber
                            textFormat: Text.PlainText
                            font.pixelSize: Styles.smallFontSize
                            color: AppColors.grey
                        }
                    }
                    TileActionButton {
                        voipBloc: root.voipBloc
                        number: row.modelData.extensionNumber
                        isTransferCall: root.isTransferCall
                        isCloseAfterCall: root.isNewCall
                        onCloseRequested: root.closeRequested()
                    }
                }
                // The line starts under the name, not under the picture.
                ListSeparator {
                    anchors.bottom: parent.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 70 - Styles.sizeTileTitle
                }
            }
        }
    }
}
