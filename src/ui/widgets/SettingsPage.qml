import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// A settings sub-page: a scrollable column of its children (20 at the sides, 10 above and
// below). The back key or gesture never leaves the page; it calls returnButtonHandler.
SimplePage {
    id: root

    default property alias sections: column.data

    focus: true
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Back || event.key === Qt.Key_Escape) {
            event.accepted = true;
            root.goBack();
        }
    }

    Flickable {
        id: flickable
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 20
        clip: true
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: column
            x: 20
            y: 10
            width: flickable.width - 40
            spacing: 0
        }
    }
}
