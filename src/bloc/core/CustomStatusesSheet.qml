pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Core

// The content item names its parts; it is made at once, which is what this view wants.
// qmllint disable deferred-property-id

// The project's own absence statuses, for the do-not-disturb row that opened it: a chosen
// status is set with that row's timer. Past six statuses a search field narrows the list.
SheetSurface {
    id: root

    objectName: "customStatusesSheet"

    required property CoreBloc coreBloc
    // The menu row that opened the picker: 1 one hour, 2 one day, 3 without limit.
    required property int rowId

    readonly property int total: root.coreBloc.state.customStatuses.length

    padding: 16

    contentItem: ColumnLayout {
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            PlainText {
                Layout.fillWidth: true
                text: qsTr("Select reason for absence")
                font.pixelSize: Styles.extraLargeFontSize
                font.bold: true
                color: AppColors.nearBlack
                wrapMode: Text.Wrap
            }
            ToolButton {
                objectName: "customStatusesClose"
                Accessible.name: qsTr("Close dialog")
                contentItem: MaterialIcon {
                    text: "\ue5cd"
                    size: 22
                    color: AppColors.black75
                }
                onClicked: root.close(undefined)
            }
        }
        PlainText {
            objectName: "noCustomStatuses"
            visible: root.total === 0
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("No custom statuses available")
            color: AppColors.grey
            font.pixelSize: Styles.extraLargeFontSize
            wrapMode: Text.Wrap
        }
        Search {
            objectName: "customStatusesSearch"
            visible: root.total > 6
            Layout.fillWidth: true
            autofocus: root.total > 6
            onEdited: text => root.coreBloc.filterCustomStatuses(text)
        }
        ListView {
            objectName: "customStatusesList"
            visible: root.total > 0
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 360)
            clip: true
            model: CoreViewRules.shownCustomStatuses(root.coreBloc.state)
            delegate: ItemDelegate {
                id: row
                required property appStatus modelData
                required property int index
                objectName: "customStatus" + row.index
                width: ListView.view.width
                onClicked: {
                    root.coreBloc.setAppStatus(CoreViewRules.withRowTimer(row.modelData, root.rowId));
                    root.close(undefined);
                }
                contentItem: RowLayout {
                    spacing: 16
                    MaterialIcon {
                        text: "\ue7f6" // notifications_off
                        size: 22
                        color: AppColors.black60
                    }
                    PlainText {
                        Layout.fillWidth: true
                        text: row.modelData.name
                        textFormat: Text.PlainText
                        font.pixelSize: Styles.mediumFontSize
                        color: AppColors.nearBlack
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
