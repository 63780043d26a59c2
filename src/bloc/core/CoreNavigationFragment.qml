import QtQuick
import Telvano.Ui
import Telvano.Voip
import Telvano.CallHistory
import Telvano.ClientsOnSite
import Telvano.Dialer
import Telvano.Messenger
import Telvano.ContactBook

// The linter of Qt 6.4 does not follow this file's id into the pages' components.
// qmllint disable unqualified

// The view of the current tab. Each tab is one Component below: a tab whose page has come
// gets that page's type in place of the placeholder (and the page's controllers as required
// properties of this view, handed on from the main page).
Item {
    id: root

    objectName: "coreNavigationFragment"

    required property int navigationIndex
    required property VoIPBloc voipBloc
    required property CallHistoryBloc callHistoryBloc
    required property ClientsOnSiteBloc clientsOnSiteBloc
    required property DialerBloc dialerBloc
    required property MessengerBloc messengerBloc
    required property ContactBookBloc contactBookBloc
    required property AppNavigator navigator

    readonly property var pages: [messengers, callHistory, dialer, clientsOnSite, contactBook]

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
    Component {
        id: callHistory
        CallHistoryView {
            objectName: "tabCallHistory"
            callHistoryBloc: root.callHistoryBloc
            voipBloc: root.voipBloc
            navigator: root.navigator
        }
    }
    Component {
        id: dialer
        DialerView {
            objectName: "tabDialer"
            dialerBloc: root.dialerBloc
            voipBloc: root.voipBloc
        }
    }
    Component {
        id: clientsOnSite
        ClientsOnSiteView {
            objectName: "tabClientsOnSite"
            clientsOnSiteBloc: root.clientsOnSiteBloc
            voipBloc: root.voipBloc
            navigator: root.navigator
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
