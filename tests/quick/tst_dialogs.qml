import QtQuick
import QtTest
import Telvano.Ui

Item {
    id: window
    width: 400
    height: 710

    BottomSheets {
        id: sheets
    }
    Component {
        id: contactBook
        Item {
            objectName: "contactBook"
        }
    }
    PopupDialog {
        id: popup
        picture: "assets/images/settings/settings_gears.svg"
        buttonText: "Clear cache"
        message: "Temporary data will be deleted"
        property int presses: 0
        action: () => popup.presses++
    }
    DialogAppBar {
        id: appBar
        width: 400
        expandedHeight: 35
    }

    TestCase {
        name: "Dialogs"
        when: windowShown

        function test_sheetsStack() {
            let firstResult = "unset";
            let secondResult = "unset";
            const first = sheets.transferDialog(window, contactBook, v => firstResult = v);
            tryCompare(first, "opened", true);
            compare(first.height, 426);
            const second = sheets.addContactToExisting(window, contactBook, v => secondResult = v);
            tryCompare(second, "opened", true);
            verify(first.opened);
            verify(second.z >= first.z);
            second.finish({ kind: "chosen" });
            tryVerify(() => secondResult !== "unset" && secondResult !== null && secondResult.kind === "chosen", 2000);
            verify(first.opened);
            first.close();
            tryVerify(() => firstResult === null, 2000);
        }

        function test_sheetTitles() {
            const sheet = sheets.transferDialog(window, contactBook, null);
            compare(sheet.title, "Transfer dialog");
            verify(sheet.contentItemLoaded !== null);
            compare(sheet.contentItemLoaded.objectName, "contactBook");
            sheet.close();
            const other = sheets.addContactToExisting(window, contactBook, null);
            compare(other.title, "Select contact");
            other.close();
        }

        function test_popupActionLeavesItOpen() {
            popup.open();
            tryCompare(popup, "opened", true);
            mouseClick(findChild(popup.contentItem, "popupAction"));
            compare(popup.presses, 1);
            verify(popup.visible);
            mouseClick(findChild(popup.contentItem, "popupClose"));
            tryCompare(popup, "visible", false);
        }

        function test_appBarHeight() {
            compare(appBar.preferredHeight, 56);
            compare(findChild(appBar, "appBarStrip").height, 0);
            appBar.isExpanded = true;
            compare(appBar.preferredHeight, 91);
            tryCompare(findChild(appBar, "appBarStrip"), "height", 35, 1000);
        }
    }
}
