import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// A settings sub-page: a scrollable column of its children (20 at the sides, 10 above and
// below). The back key or gesture never leaves the page; it calls returnButtonHandler.
// While the settings are held in memory, not saved (the keyring does not answer), a banner
// above the column says so.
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

    TopNotification {
        id: unsavedBanner
        objectName: "settingsUnsavedBanner"
        anchors.left: parent.left
        anchors.right: parent.right
        visible: UnsavedChanges.settings
        icon: "\ue2c1" // cloud_off
        text: qsTr("Not saved yet: the keyring is locked or does not answer. Your changes are saved as soon as it answers.")
    }

    Flickable {
        id: flickable
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: unsavedBanner.visible ? unsavedBanner.bottom : parent.top
        anchors.bottom: parent.bottom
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
