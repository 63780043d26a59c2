import QtQuick
import Telvano.Ui
import Telvano.Voip
import Telvano.CallHistory
import Telvano.ClientsOnSite
import Telvano.Dialer
import Telvano.Messenger
import Telvano.ContactBook

// Not bound components: a Loader makes the pages, and Qt 6.4's Loader makes no bound component;
// the linter then does not follow this file's id into them.
// qmllint disable unqualified

// The view of the current tab. Each tab is one Component below: a tab whose page has come
// gets that page's type in place of the placeholder (and the page's controllers as required
// properties of this view, handed on from the main page).
Item {
    id: root

    objectName: "coreNavigationFragment"

    required property int navigationIndex
    required property VoIPBloc voipBloc
    // The route's scope, from which the history and visitors tabs make their controllers.
    required property QtObject routeScope
    required property DialerBloc dialerBloc
    required property MessengerBloc messengerBloc
    required property ContactBookBloc contactBookBloc
    required property AppNavigator navigator

    readonly property list<Component> pages: [messengers, callHistory, dialer, clientsOnSite, contactBook]

    // The chat page's types are compiled in the background once the agent first looks at the
    // dialogue list, so that the first tap on a dialogue only makes the page. Kept from then
    // on: the engine keeps a compiled type while it is referenced. Not at sign-in: an agent
    // who never opens the messengers does not hold them.
    property Component chatPageTypes: null
    function prepareChatPage() {
        if (root.navigationIndex === 0 && !root.chatPageTypes)
            root.chatPageTypes = Qt.createComponent("qrc:/qt/qml/Telvano/MessengerDialog/MessengerDialogView.qml", Component.Asynchronous);
    }
    onNavigationIndexChanged: root.prepareChatPage()
    Component.onCompleted: root.prepareChatPage()

    Component {
        id: messengers
        MessengerView {
            objectName: "tabMessengers"
            messengerBloc: root.messengerBloc
            navigator: root.navigator
        }
    }
    // The history's and the visitors' controllers live as long as their page: made when the
    // tab shows, closed when another tab replaces it (their cached lists outlive them).
    Component {
        id: callHistory
        Item {
            ViewController {
                id: historyController
                scope: root.routeScope
                name: "callHistoryBloc"
            }
            Loader {
                anchors.fill: parent
                active: historyController.controller !== null
                sourceComponent: CallHistoryView {
                    objectName: "tabCallHistory"
                    callHistoryBloc: historyController.controller as CallHistoryBloc
                    voipBloc: root.voipBloc
                    navigator: root.navigator
                }
            }
        }
    }
    // The dial pad keeps its proportions and every key in view: where the window leaves the
    // tab less height than the pad asks for (400×710 and below, with the app bar and the
    // navigation), the whole pad is drawn smaller.
    Component {
        id: dialer
        Item {
            DialerView {
                id: pad
                objectName: "tabDialer"
                readonly property real fit: pad.implicitHeight > 0 ? Math.min(1, parent.height / pad.implicitHeight) : 1
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width / pad.fit
                height: pad.implicitHeight
                scale: pad.fit
                transformOrigin: Item.Top
                dialerBloc: root.dialerBloc
                voipBloc: root.voipBloc
            }
        }
    }
    Component {
        id: clientsOnSite
        Item {
            ViewController {
                id: visitorsController
                scope: root.routeScope
                name: "clientsOnSiteBloc"
            }
            Loader {
                anchors.fill: parent
                active: visitorsController.controller !== null
                sourceComponent: ClientsOnSiteView {
                    objectName: "tabClientsOnSite"
                    clientsOnSiteBloc: visitorsController.controller as ClientsOnSiteBloc
                    voipBloc: root.voipBloc
                    navigator: root.navigator
                }
            }
        }
    }
    Component {
        id: contactBook
        ContactBookView {
            objectName: "tabContactBook"
            contactBookBloc: root.contactBookBloc
            voipBloc: root.voipBloc
            navigator: root.navigator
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
