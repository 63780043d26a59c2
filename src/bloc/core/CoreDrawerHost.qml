import QtQuick
import Telvano.Ui
import Telvano.Authentication
import Telvano.Core

// The main page's drawer with an item to be loaded in: the drawer (a popup) is made when
// its host is, and takes the host's size as the page's content area.
Item {
    id: root

    required property CoreBloc coreBloc
    required property AuthenticationBloc authenticationBloc
    required property AppNavigator navigator
    readonly property CoreDrawer drawer: drawer

    CoreDrawer {
        id: drawer
        coreBloc: root.coreBloc
        authenticationBloc: root.authenticationBloc
        navigator: root.navigator
    }
}
