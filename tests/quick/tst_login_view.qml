import QtQuick
import QtTest
import Telvano.Ui
import Telvano.Login
import TelvanoTest

// The sign-in page over the controller its route provides, against the local service: the
// form's validation, the account picker, the failure alerts and the web sign-in button.
Item {
    id: top
    width: 400
    height: 710

    SnackBarHost {
        id: host
    }

    Component {
        id: loginView
        LoginView {
            anchors.fill: parent
        }
    }

    // One account of a sign-in answer, with what the service always sends.
    function account(id, host, departments, sips) {
        return {
            "id": id,
            "kongAuthKey": "key-" + id,
            "employeeFio": "Alex Demo",
            "extensionNumber": "201",
            "staffId": 5001,
            "userId": 42,
            "server": "demo-sip",
            "registrationServer": "127.0.0.1",
            "host": host,
            "departments": departments,
            "sipForQev": sips
        };
    }

    TestCase {
        name: "LoginView"
        when: windowShown

        property LoginView page: null

        function findAll(item, name) {
            let found = [];
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i];
                if (child.objectName === name)
                    found.push(child);
                found = found.concat(findAll(child, name));
            }
            return found;
        }

        function type(field, text) {
            field.input.forceActiveFocus();
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i]);
        }

        // A sign-in page over a fresh controller of the sign-in route.
        function makePage() {
            page = loginView.createObject(top, {
                    "loginBloc": QuickTestApp.loginBloc()
                });
            waitForRendering(page); // the columns place their rows when the frame is prepared
            return page;
        }

        // The picker of the demo agent's accounts (or of `accounts`, the service's answer).
        function pickerPage(accounts) {
            if (accounts)
                verify(QuickTestApp.setFault("qevApplicationGetSips", JSON.stringify({
                                "result": accounts
                            })));
            const view = makePage();
            type(findChild(view, "usernameField"), "agent@demo.quorvanta.test");
            type(findChild(view, "passwordField"), "telvano-demo");
            mouseClick(findChild(view, "loginButton"));
            tryCompare(view.loginState, "status", LoginState.Accounts, 10000);
            waitForRendering(view);
            host.hide();
            return view;
        }

        function init() {
            compare(QuickTestApp.start(), "");
        }

        function cleanup() {
            if (page) {
                page.visible = false;
                page.destroy();
                page = null;
            }
            host.hide();
            QuickTestApp.closeScopes();
        }

        function test_errorsOnlyOnceTouched() {
            const view = makePage();
            const username = findChild(view, "usernameField");
            const password = findChild(view, "passwordField");
            verify(username && password);
            compare(username.shownError, "");
            compare(password.shownError, "");
            type(username, "agent");
            tryCompare(username, "shownError", "Username too short");
            compare(password.shownError, ""); // still untouched
            verify(findChild(username, "fieldError").visible);
            type(username, "1");
            tryCompare(username, "shownError", "");
            type(password, "short");
            tryCompare(password, "shownError", "Password too short");
        }

        function test_loginDoesNothingWhileInvalid() {
            const view = makePage();
            verify(!view.loginState.valid);
            mouseClick(findChild(view, "loginButton"));
            wait(50);
            compare(host.current, null);
            compare(view.loginState.formStatus, LoginState.Initial);
        }

        function test_wrongPasswordShowsProgressThenTheServicesMessage() {
            const view = makePage();
            type(findChild(view, "usernameField"), "agent1");
            type(findChild(view, "passwordField"), "short-demo1");
            tryVerify(() => view.loginState.valid);
            compare(view.loginState.username, "agent1");
            mouseClick(findChild(view, "loginButton"));
            tryVerify(() => host.current !== null && host.current.message === "Authentication in progress");
            tryCompare(view.loginState, "formStatus", LoginState.Failure, 10000);
            tryVerify(() => host.current !== null && host.current.message === "Invalid login or password");
        }

        function test_blanksAroundTheUserNameAreDropped() {
            const view = makePage();
            type(findChild(view, "usernameField"), " ag ");
            tryCompare(view.loginState, "username", "ag");
        }

        function test_pickerRows() {
            const view = pickerPage([top.account(7, "b.example", [
                                                     {
                                                         "id": 1,
                                                         "name": "Sales"
                                                     },
                                                     {
                                                         "id": 2,
                                                         "name": "Support"
                                                     }
                                                 ], ["1001", "1002"]), top.account(9, "a.example", [], [])]);
            const picker = findChild(view, "accountPicker");
            verify(picker.visible);
            compare(findChild(picker, "pickerTitle").text, "Select SIP account:");
            const hosts = findAll(picker, "accountHost").map(t => t.text);
            compare(hosts, ["b.example", "a.example"]);
            const departments = findAll(picker, "accountDepartments");
            compare(departments[0].text, "Sales, Support");
            verify(departments[0].visible);
            verify(!departments[1].visible);
            const cards = findAll(picker, "sipCard");
            compare(cards.length, 2);
            const empty = findAll(picker, "noSipAccounts").filter(t => t.visible);
            compare(empty.length, 1);
            mouseClick(empty[0]); // not a choice
            verify(!view.loginState.optionChosen);
            mouseClick(cards[1]);
            tryVerify(() => view.loginState.optionChosen);
        }

        // The picker centres its short list and closes without script errors.
        function test_pickerClosesQuietly() {
            failOnWarning(/Cannot read property/);
            const view = pickerPage();
            const picker = findChild(view, "accountPicker");
            const list = findChild(picker, "accountList");
            const flick = list.parent.parent;
            verify(list.height < flick.height);
            fuzzyCompare(list.y, (flick.height - list.height) / 2, 1);
            page.visible = false;
            page.destroy();
            page = null;
            wait(50);
        }

        function test_choiceWhileOneIsChosenIsIgnored() {
            // The authorisation of the first choice stays unanswered for a while.
            verify(QuickTestApp.setFault("qevApplicationAuthSips", JSON.stringify({
                            "delayMs": 3000
                        })));
            const view = pickerPage();
            const cards = findAll(view, "sipCard");
            compare(cards.length, 3);
            mouseClick(cards[0]);
            tryVerify(() => view.loginState.optionChosen);
            mouseClick(cards[2]); // ignored while the first is being authorised
            wait(100);
            verify(view.loginState.optionChosen);
            mouseClick(findChild(view, "pickerBack"));
            tryCompare(view.loginState, "status", LoginState.Form);
        }

        function test_failureAlertOncePerNewState() {
            const view = makePage();
            verify(QuickTestApp.setFault("qevApplicationGetSips", JSON.stringify({
                            "rpcError": {
                                "code": -32000,
                                "message": "Invalid login or password"
                            },
                            "times": 1
                        })));
            type(findChild(view, "usernameField"), "agent@demo.quorvanta.test");
            type(findChild(view, "passwordField"), "telvano-demo");
            mouseClick(findChild(view, "loginButton"));
            tryVerify(() => host.current !== null && host.current.message === "Invalid login or password", 10000);
            host.hide();
            // A new layout of the same state shows nothing more.
            view.width = 320;
            wait(50);
            compare(host.current, null);
            // A new failure without a message.
            verify(QuickTestApp.setFault("qevApplicationGetSips", JSON.stringify({
                            "rpcError": {
                                "code": -32000,
                                "message": ""
                            },
                            "times": 1
                        })));
            mouseClick(findChild(view, "loginButton"));
            tryVerify(() => host.current !== null && host.current.message === "Authentication failure", 10000);
        }

        function test_googleButton() {
            const view = makePage();
            const google = findChild(view, "googleButton");
            compare(google.text, "Sign in with Google");
            const before = QuickTestApp.browserLaunches();
            mouseClick(google);
            tryVerify(() => QuickTestApp.browserLaunches() === before + 1, 10000);
        }
    }
}
