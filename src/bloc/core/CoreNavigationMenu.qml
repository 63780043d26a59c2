import QtQml

// The five tabs of the main page, in the bottom navigation's order: their titles (also
// their tooltips) and their Material icons, inactive and active.
QtObject {
    id: root

    readonly property var titles: [qsTr("Messengers"), qsTr("Call History"), qsTr("Dialer"), qsTr("Clients on site"), qsTr("Contact book")]
    // forum, history, dialpad, travel_explore, contacts
    readonly property var icons: ["\ue0bf", "\ue889", "\ue0bc", "\ue2db", "\ue0ba"]
    readonly property int count: 5

    function title(index: int): string {
        return index >= 0 && index < root.count ? root.titles[index] : "";
    }
}
