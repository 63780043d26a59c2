pragma ComponentBehavior: Bound

import QtQuick
import Telvano.Ui
import Telvano.Voip
import Telvano.CallHistory
import Telvano.ContactPageClientAction

// One calls list: expandable rows (at most one open) with a separator between them, or the
// empty page when there is no row.
Item {
    id: root

    property list<callHistoryRow> rows
    property VoIPBloc voipBloc: null
    property ClientCardActions cardActions: null
    property string emptyText

    EmptyPage {
        objectName: "emptyCallsList"
        anchors.fill: parent
        visible: root.rows.length === 0
        key: root.emptyText
    }

    SliverExpandableList {
        id: list
        anchors.fill: parent
        visible: root.rows.length > 0
        model: root.rows
        topMargin: 4
        bottomMargin: 4
        delegate: CallHistoryTile {
            id: tile
            required property int index
            required property callHistoryRow modelData
            width: list.width
            row: tile.modelData
            voipBloc: root.voipBloc
            cardActions: root.cardActions
            isExpanded: list.expandedIndex === tile.index
            showSeparator: tile.index < root.rows.length - 1
            onTapped: list.toggle(tile.index)
        }
    }
}
