import QtQuick
import QtQuick.Controls
import Telvano.Ui

// A white page with a titled app bar. With `returnButtonHandler` the back button calls it;
// without it the page shows the usual back button when it can be left: pushed over another
// page of the window's stack (which sets `closeRoute`) or of a StackView. Escape, Alt+Left
// and the mouse's back button take the same way (goBack()).
Page {
    id: root

    property var returnButtonHandler: null
    // Closes this page's route; set by the window's stack on a page above the first one.
    property var closeRoute: null
    readonly property bool canGoBack: typeof root.returnButtonHandler === "function"
                                      || typeof root.closeRoute === "function"
                                      || (root.StackView.view !== null && root.StackView.index > 0)
    readonly property alias snackBarHost: snackBarHost

    function goBack() {
        if (typeof root.returnButtonHandler === "function")
        {
            const run = root.returnButtonHandler;
            run();
        }
        else if (typeof root.closeRoute === "function")
        {
            const close = root.closeRoute;
            close();
        }
        else if (root.StackView.view)
            root.StackView.view.pop();
    }

    font.family: Styles.openSans
    font.pixelSize: 16
    background: Rectangle {
        color: "white"
    }

    header: ToolBar {
        background: Rectangle {
            color: "white"
        }
        implicitHeight: 56
        ToolButton {
            id: back
            objectName: "pageBackButton"
            visible: root.canGoBack
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            contentItem: PlainText {
                text: "\ue5c4" // arrow_back
                font.family: Styles.materialIcons
                font.pixelSize: 24
                color: AppColors.black75
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            Accessible.name: qsTr("Back")
            onClicked: root.goBack()
        }
        PlainText {
            anchors.left: back.visible ? back.right : parent.left
            anchors.leftMargin: back.visible ? 4 : 16
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: Translations.language.length >= 0 ? Translations.translate(root.title) : ""
            font.family: Styles.openSans
            font.pixelSize: 20
            color: AppColors.black75
            elide: Text.ElideRight
        }
    }

    // A tap outside a field takes the keyboard focus away from it.
    TapHandler {
        onTapped: root.forceActiveFocus()
    }

    SnackBarHost {
        id: snackBarHost
    }
}
