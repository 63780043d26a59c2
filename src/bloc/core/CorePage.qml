import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Authentication
import Telvano.Voip
import Telvano.Core
import Telvano.ContactBook
import Telvano.Dialer
import Telvano.Messenger
import Telvano.PowerDialer

// The agent's working screen while signed in: the app bar with the agent's avatar and the
// current tab's title, the drawer with the status menu, the banners, the call bars and the
// current tab above the bottom navigation. Pages pushed over it leave it alive: its banners
// and its snack bars keep following the controllers underneath them. Its dialogs (lost
// connection, close confirmation, update) and the call page's opening are the controllers'
// requests to the navigator.
Page {
    id: root

    objectName: "corePage"

    required property AuthenticationBloc authenticationBloc
    // Null once the user has signed out (the page is about to go).
    required property CoreSession coreSession
    required property CoreBloc coreBloc
    required property VoIPBloc voipBloc
    required property AppNavigator navigator
    required property PowerDialerBloc powerDialerBloc
    required property DialerBloc dialerBloc
    required property ContactBookBloc contactBookBloc
    // The route's scope: the history and visitors tabs make their controllers from it.
    required property QtObject routeScope
    required property MessengerBloc messengerBloc

    background: Rectangle {
        color: "white"
    }

    header: CoreAppBar {
        coreBloc: root.coreBloc
        voipBloc: root.voipBloc
        contactBookBloc: root.contactBookBloc
        navigator: root.navigator
        onAvatarTapped: {
            root.coreBloc.loadStatuses();
            // A tap before the drawer's idle-time making has finished completes it now.
            drawerHost.asynchronous = false;
            drawerHost.active = true;
            (drawerHost.item as CoreDrawerHost).drawer.open();
        }
    }

    footer: CoreNavigationBar {
        coreBloc: root.coreBloc
    }

    // True from the page's first frame on: what the agent does not see at first is made
    // after it, in idle time.
    property bool shown: false

    Connections {
        target: root.Window.window
        enabled: !root.shown
        function onFrameSwapped() {
            root.shown = true;
        }
    }

    // The drawer is closed at first; its status menu and card are made once the page shows.
    Loader {
        id: drawerHost
        anchors.fill: parent
        active: root.shown
        asynchronous: true
        // Not a bound component: Qt 6.4's Loader makes none; the linter then does not follow this
        // file's id into it.
        // qmllint disable unqualified
        sourceComponent: CoreDrawerHost {
            coreBloc: root.coreBloc
            authenticationBloc: root.authenticationBloc
            navigator: root.navigator
        }
        // qmllint enable unqualified
    }

    // The call page's types are compiled while the agent looks at this page, so that the
    // first tap on the call bar only makes the page. Kept for the page's life: the engine
    // keeps a compiled type while it is referenced.
    property Component callPageTypes: null
    onShownChanged: {
        if (root.shown && !root.callPageTypes)
            root.callPageTypes = Qt.createComponent("qrc:/qt/qml/Telvano/Call/CallView.qml", Component.Asynchronous);
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The power dialer's strip is made when the dialer first shows (most agents have
        // none), then kept.
        CoreLazyPart {
            Layout.fillWidth: true
            Layout.fillHeight: false
            shown: root.powerDialerBloc.state.visible
            // Not a bound component: the part loads it, and Qt 6.4's Loader makes none; the linter
            // then does not follow this file's id into it.
            // qmllint disable unqualified
            content: PowerDialerView {
                powerDialerBloc: root.powerDialerBloc
                voipBloc: root.voipBloc
            }
            // qmllint enable unqualified
        }
        CoreNotificationsView {
            Layout.fillWidth: true
            Layout.fillHeight: false
            coreBloc: root.coreBloc
            voipBloc: root.voipBloc
        }
        CoreWaitingCallListCallBarView {
            Layout.fillWidth: true
            Layout.fillHeight: false
            voipBloc: root.voipBloc
            coreBloc: root.coreBloc
            navigator: root.navigator
            showActiveCallBar: true
        }
        CoreNavigationFragment {
            Layout.fillWidth: true
            Layout.fillHeight: true
            navigationIndex: root.coreBloc.state.navigationIndex
            voipBloc: root.voipBloc
            routeScope: root.routeScope
            dialerBloc: root.dialerBloc
            messengerBloc: root.messengerBloc
            contactBookBloc: root.contactBookBloc
            navigator: root.navigator
        }
    }

    // The main page's snack bars show above its navigation bar.
    readonly property alias snackBarHost: pageSnackBarHost
    SnackBarHost {
        id: pageSnackBarHost
    }

    CorePresentationSnackBars {
        anchors.fill: parent
        coreBloc: root.coreBloc
        voipBloc: root.voipBloc
        authenticationBloc: root.authenticationBloc
    }
    MessengerReplyNotices {
        messengerBloc: root.messengerBloc
    }

    // The interface speaks the language the settings chose.
    readonly property string language: root.coreBloc.state.lang
    onLanguageChanged: {
        if (root.language.length > 0 && Translations.language !== root.language)
            Translations.language = root.language;
    }
}
