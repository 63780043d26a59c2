import QtQuick
import QtTest
import Telvano
import Telvano.Ui
import TelvanoTest

// Dialogs and bottom sheets as routes: opened through the navigator the way views open them,
// drawn by the root view's route stack over the sign-in page of the application's own
// composition, closed by pop, removeRoute, their own close, a tap on the scrim or a drag down.
// A route dismissed without a result gives its opener undefined.
Item {
    id: window
    width: 400
    height: 710

    property RouteStackView stack: null
    property int popupPresses: 0

    Component {
        id: stackComponent
        RouteStackView {
            anchors.fill: parent
        }
    }
    Component {
        id: contactBook
        Item {
            objectName: "contactBook"
        }
    }

    RouteOpener {
        id: popupOpener
        name: "PopupDialog"
        kind: RouteOpener.Dialog
    }
    RouteOpener {
        id: confirmOpener
        name: "TestConfirmDialog"
        kind: RouteOpener.Dialog
    }
    RouteOpener {
        id: transferOpener
        name: "TransferDialogSheet"
        kind: RouteOpener.Sheet
    }
    RouteOpener {
        id: addOpener
        name: "AddContactToExistingSheet"
        kind: RouteOpener.Sheet
    }
    RouteOpener {
        id: fixedSheetOpener
        name: "BottomSheet"
        kind: RouteOpener.Sheet
    }
    SignalSpy {
        id: popupClosed
        target: popupOpener
        signalName: "closed"
    }
    SignalSpy {
        id: confirmClosed
        target: confirmOpener
        signalName: "closed"
    }
    SignalSpy {
        id: transferClosed
        target: transferOpener
        signalName: "closed"
    }
    SignalSpy {
        id: fixedSheetClosed
        target: fixedSheetOpener
        signalName: "closed"
    }

    DialogAppBar {
        id: appBar
        width: 400
        expandedHeight: 35
        visible: false
    }

    TestCase {
        id: test
        name: "DialogRoutes"
        when: windowShown

        readonly property var openers: [popupOpener, confirmOpener, transferOpener, addOpener, fixedSheetOpener]
        readonly property var spies: [popupClosed, confirmClosed, transferClosed, fixedSheetClosed]

        // The shown route item of that name (a route that went may linger hidden until deleted).
        function route(page) {
            const items = window.stack.children;
            for (let i = 0; i < items.length; ++i) {
                if (items[i].objectName === "route_" + page && items[i].visible)
                    return items[i];
            }
            return null;
        }
        function settled(page) {
            tryVerify(() => route(page) !== null && !route(page).arriving, 3000, page + " is shown");
            return route(page);
        }
        function gone(page) {
            tryVerify(() => route(page) === null, 3000, page + " is gone");
        }
        function centreOf(item) {
            return item.mapToItem(window, item.width / 2, item.height / 2);
        }

        function initTestCase() {
            compare(QuickTestApp.start(), "");
            Styles.viewWidth = 400;
            Styles.viewHeight = 710;
            window.stack = stackComponent.createObject(window, {
                routes: QuickTestApp.routeStack()
            });
            verify(window.stack);
            for (const opener of test.openers)
                opener.navigator = QuickTestApp.navigator();
            QuickTestApp.navigator().replaceAll("/login");
            settled("LoginView");
        }

        function cleanupTestCase() {
            QuickTestApp.navigator().popToFirst();
            window.stack.destroy();
        }

        function init() {
            QuickTestApp.navigator().popToFirst();
            for (const spy of test.spies)
                spy.clear();
            window.popupPresses = 0;
        }

        // The kit's illustrated dialog as a route: centred over a scrim, its action leaves it
        // open, its close icon closes it without a result; the observer sees it come and go.
        function test_popupDialogRoute() {
            const id = popupOpener.open({
                picture: "qrc:/assets/images/settings/settings_gears.svg",
                buttonText: "Clear cache",
                message: "Temporary data will be deleted",
                action: () => window.popupPresses++
            });
            verify(id > 0);
            verify(popupOpener.isOpen);
            const shown = settled("PopupDialog");
            compare(QuickTestApp.observedHistory(), ["/login", "PopupDialog"]);
            verify(route("LoginView"), "the page stays drawn under the dialog");
            const box = findChild(shown, "dialogBox");
            const centre = centreOf(box);
            fuzzyCompare(centre.x, 200, 1);
            fuzzyCompare(centre.y, 355, 1);
            verify(box.width <= 400 - 80);
            compare(findChild(shown, "modalScrim").color, Qt.rgba(0, 0, 0, 0x8A / 255));
            compare(findChild(shown, "dialogCard").radius, 16);

            mouseClick(findChild(shown, "popupAction"));
            compare(window.popupPresses, 1);
            verify(popupOpener.isOpen);
            compare(popupClosed.count, 0);

            mouseClick(findChild(shown, "popupClose"));
            compare(popupClosed.count, 1);
            compare(popupClosed.signalArguments[0][0], undefined);
            verify(!popupOpener.isOpen);
            gone("PopupDialog");
            compare(QuickTestApp.observedHistory(), ["/login"]);
        }

        // A tap on the scrim closes a dismissible dialog with no result and leaves one that
        // is not; a tap on the dialog itself never reaches the scrim.
        function test_scrimTap_data() {
            return [
                { tag: "dismissible", opener: popupOpener, spy: popupClosed, page: "PopupDialog", closes: true, args: { message: "Temporary data will be deleted" } },
                { tag: "not dismissible", opener: confirmOpener, spy: confirmClosed, page: "TestConfirmDialog", closes: false, args: { question: "Close the application?" } }
            ];
        }
        function test_scrimTap(data) {
            data.opener.open(data.args);
            const shown = settled(data.page);
            const box = findChild(shown, "dialogBox");
            mouseClick(box, 2, box.height / 2);
            verify(data.opener.isOpen);
            mouseClick(window, 10, 10);
            if (data.closes) {
                compare(data.spy.count, 1);
                compare(data.spy.signalArguments[0][0], undefined);
                gone(data.page);
            } else {
                compare(data.spy.count, 0);
                verify(data.opener.isOpen);
                verify(route(data.page));
                keyClick(Qt.Key_Escape);
                verify(data.opener.isOpen, "Escape leaves it open too");
            }
        }

        // A dialog route is made like a page: its argument and the objects its route names
        // (here the controller of the page under it and the navigator). Its result reaches
        // the opener whether the dialog closes itself or the navigator pops it.
        function test_popWithAResult_data() {
            return [
                { tag: "own close", button: "confirmYes", result: "yes" },
                { tag: "navigator pop", button: "confirmNo", result: "no" }
            ];
        }
        function test_popWithAResult(data) {
            confirmOpener.open({ question: "Close the application?" });
            const shown = settled("TestConfirmDialog");
            const dialog = findChild(shown, "testConfirmDialog");
            verify(dialog);
            compare(dialog.question, "Close the application?");
            const page = findChild(route("LoginView"), "loginView");
            verify(page);
            compare(dialog.loginBloc, page.loginBloc);
            compare(dialog.navigator, QuickTestApp.navigator());
            mouseClick(findChild(shown, data.button));
            compare(confirmClosed.count, 1);
            compare(confirmClosed.signalArguments[0][0], data.result);
            gone("TestConfirmDialog");
            verify(!confirmOpener.isOpen);
        }

        // A route taken out from under another closes with no result; the one above stays.
        function test_removeRouteUnderASheet() {
            confirmOpener.open({ question: "Close?" });
            settled("TestConfirmDialog");
            transferOpener.open({ phone: "380671234567", dialogId: "d-1", contactBook: contactBook });
            settled("TransferDialogSheet");
            compare(QuickTestApp.observedHistory(), ["/login", "TestConfirmDialog", "TransferDialogSheet"]);
            verify(QuickTestApp.navigator().removeRoute(confirmOpener.routeId));
            compare(confirmClosed.count, 1);
            compare(confirmClosed.signalArguments[0][0], undefined);
            gone("TestConfirmDialog");
            verify(route("TransferDialogSheet"));
            compare(QuickTestApp.observedHistory(), ["/login", "TransferDialogSheet"]);
            // The contact book closes the sheet with the chosen transfer.
            transferOpener.close({ managerId: 7, message: "Please take over" });
            compare(transferClosed.count, 1);
            compare(transferClosed.signalArguments[0][0].managerId, 7);
            gone("TransferDialogSheet");
        }

        // Both contact-book sheets: 60 % of the window from the bottom edge; the
        // add-to-existing sheet's contact book box is `modalHeight` high.
        function test_sheetLayout_data() {
            return [
                { tag: "transfer", opener: transferOpener, page: "TransferDialogSheet", title: "Transfer dialog", box: -1 },
                { tag: "add to existing", opener: addOpener, page: "AddContactToExistingSheet", title: "Select contact", box: 376 }
            ];
        }
        function test_sheetLayout(data) {
            data.opener.open({ phone: "380671234567", contactBook: contactBook });
            const shown = settled(data.page);
            const box = findChild(shown, "sheetBox");
            compare(box.height, 426);
            compare(box.width, 400);
            compare(box.mapToItem(window, 0, 0).y, 710 - 426);
            compare(findChild(shown, "sheetTitle").text, data.title);
            const bookBox = findChild(shown, "contactBookBox");
            if (data.box > 0)
                compare(bookBox.height, data.box);
            verify(findChild(bookBox, "contactBook"));
            data.opener.close();
            gone(data.page);
        }

        // Drags the sheet's title down by `distance` in steps, holding still before letting go
        // unless `fling`.
        function dragTitle(shown, distance, fling) {
            const title = findChild(shown, "sheetTitle");
            const start = title.mapToItem(window, title.width / 2, title.height / 2);
            mousePress(window, start.x, start.y);
            const steps = 10;
            for (let i = 1; i <= steps; ++i) {
                mouseMove(window, start.x, start.y + distance * i / steps);
                wait(fling ? 5 : 16);
            }
            if (!fling)
                wait(200);
            mouseRelease(window, start.x, start.y + distance);
        }

        function test_dragDown_data() {
            return [
                { tag: "short drag springs back", distance: 100, fling: false, closes: false },
                { tag: "past half the height", distance: 260, fling: false, closes: true },
                { tag: "short fling", distance: 80, fling: true, closes: true }
            ];
        }
        function test_dragDown(data) {
            transferOpener.open({ contactBook: contactBook });
            const shown = settled("TransferDialogSheet");
            dragTitle(shown, data.distance, data.fling);
            if (data.closes) {
                compare(transferClosed.count, 1);
                compare(transferClosed.signalArguments[0][0], undefined);
                gone("TransferDialogSheet");
            } else {
                tryCompare(findChild(shown, "sheetBox"), "y", 710 - 426, 2000);
                verify(transferOpener.isOpen);
                compare(transferClosed.count, 0);
            }
        }

        // A sheet that may not be dragged stays, and one that may not be dismissed ignores
        // the scrim, whatever the gesture.
        function test_sheetThatStays() {
            fixedSheetOpener.open({ title: "Update required!", draggable: false, dismissible: false });
            const shown = settled("BottomSheet");
            dragTitle(shown, 300, false);
            mouseClick(window, 10, 10);
            verify(fixedSheetOpener.isOpen);
            compare(fixedSheetClosed.count, 0);
            compare(findChild(shown, "sheetBox").y, 710 - 426);
        }

        // Closing the whole stack (a sign-out) closes the open dialogs without a result.
        function test_replaceClosesTheDialogs() {
            popupOpener.open({ message: "Temporary data will be deleted" });
            transferOpener.open({ contactBook: contactBook });
            settled("TransferDialogSheet");
            QuickTestApp.navigator().replaceAll("/login");
            compare(popupClosed.count, 1);
            compare(transferClosed.count, 1);
            gone("PopupDialog");
            gone("TransferDialogSheet");
            settled("LoginView");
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
