import QtQuick
import Telvano.Ui

// The view of the current tab. Each tab is one Component below: a tab whose page has come
// gets that page's type in place of the placeholder (and the page's controllers as required
// properties of this view, handed on from the main page).
Item {
    id: root

    objectName: "coreNavigationFragment"

    required property int navigationIndex

    readonly property var pages: [messengers, callHistory, dialer, clientsOnSite, contactBook]

    Component {
        id: messengers
        ComingSoon {
            objectName: "tabMessengers"
        }
    }
    Component {
        id: callHistory
        ComingSoon {
            objectName: "tabCallHistory"
        }
    }
    Component {
        id: dialer
        ComingSoon {
            objectName: "tabDialer"
        }
    }
    Component {
        id: clientsOnSite
        ComingSoon {
            objectName: "tabClientsOnSite"
        }
    }
    Component {
        id: contactBook
        ComingSoon {
            objectName: "tabContactBook"
        }
    }
    Component {
        id: other
        ComingSoon {}
    }

    Loader {
        anchors.fill: parent
        sourceComponent: root.navigationIndex >= 0 && root.navigationIndex < root.pages.length ? root.pages[root.navigationIndex] : other
    }
}
