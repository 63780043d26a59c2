import QtQuick
import QtTest
import Telvano

// The sign-in page: its own controller (made by the page, no service behind it) for the
// form's validation, and a recording stand-in controller for the account picker and the
// failure alerts.
Item {
    id: top
    width: 400
    height: 710

    SnackBarHost {
        id: host
    }

    LoginView {
        id: view
        anchors.fill: parent
    }

    QtObject {
        id: fake

        property var state: top.formState()
        property var calls: []

        function usernameChanged(text) {
            fake.calls = fake.calls.concat(["username:" + text]);
        }
        function passwordChanged(text) {
            fake.calls = fake.calls.concat(["password"]);
        }
        function submit() {
            fake.calls = fake.calls.concat(["submit"]);
        }
        function selectAccount(projectId, sip) {
            fake.calls = fake.calls.concat(["select:" + projectId + ":" + sip]);
        }
        function submitAccount() {
            fake.calls = fake.calls.concat(["submitAccount"]);
        }
        function reset() {
            fake.calls = fake.calls.concat(["reset"]);
        }
        function requestGoogleSignIn() {
            fake.calls = fake.calls.concat(["google"]);
        }
    }

    function formState() {
        return {
            status: 0, formStatus: 0, valid: false, inProgress: false, usernameError: "",
            passwordError: "", failed: false, error: "", optionChosen: false, accountGroups: []
        };
    }

    function pickerState(optionChosen, failed, error) {
        return {
            status: 1,
            formStatus: failed ? 3 : 2,
            valid: true,
            inProgress: false,
            usernameError: "",
            passwordError: "",
            failed: failed,
            error: error,
            optionChosen: optionChosen,
            accountGroups: [
                { projectId: 7, host: "b.example", departments: "Sales, Support", sips: ["1001", "1002"] },
                { projectId: 9, host: "a.example", departments: "", sips: [] }
            ]
        };
    }

    Component {
        id: fakeView
        LoginView {
            anchors.fill: parent
            controller: fake
        }
    }

    TestCase {
        name: "LoginView"
        when: windowShown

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

        property var pages: []

        // A sign-in page over the recording controller; hidden and destroyed after the test
        // (a tap reaches every visible page under the pointer).
        function makePage() {
            const page = fakeView.createObject(top);
            pages.push(page);
            waitForRendering(page); // the columns place their rows when the frame is prepared
            return page;
        }

        function cleanup() {
            for (const page of pages) {
                page.visible = false;
                page.destroy();
            }
            pages = [];
            host.hide();
            fake.calls = [];
            fake.state = top.formState();
        }

        function test_1_errorsOnlyOnceTouched() {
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

        function test_2_loginDoesNothingWhileInvalid() {
            verify(!view.loginState.valid);
            mouseClick(findChild(view, "loginButton"));
            wait(50);
            compare(host.current, null);
            compare(view.loginState.formStatus, 0);
        }

        function test_3_validFormShowsProgressSnackBar() {
            type(findChild(view, "passwordField"), "-demo1");
            tryVerify(() => view.loginState.valid);
            compare(view.loginState.username, "agent1");
            mouseClick(findChild(view, "loginButton"));
            tryVerify(() => host.current !== null);
            compare(host.current.message, "Authentication in progress");
        }

        function test_4_blanksAroundTheUserNameAreDropped() {
            const page = makePage();
            type(findChild(page, "usernameField"), " ag ");
            compare(fake.calls[fake.calls.length - 1], "username:ag");
        }

        function test_pickerRows() {
            fake.state = top.pickerState(false, false, "");
            const page = makePage();
            const picker = findChild(page, "accountPicker");
            verify(picker);
            compare(findChild(picker, "pickerTitle").text, "Select SIP account:");
            const hosts = findAll(picker, "accountHost").map(t => t.text);
            compare(hosts, ["b.example", "a.example"]);
            const departments = findAll(picker, "accountDepartments");
            compare(departments[0].text, "Sales, Support");
            verify(departments[0].visible);
            verify(!departments[1].visible);
            const cards = findAll(picker, "sipCard");
            compare(cards.length, 2);
            compare(findAll(picker, "noSipAccounts").filter(t => t.visible).length, 1);
            mouseClick(cards[1]);
            compare(fake.calls, ["select:7:1002", "submitAccount"]);
        }

        function test_noSipAccountsIsNotClickable() {
            fake.state = top.pickerState(false, false, "");
            const page = makePage();
            const empty = findAll(page, "noSipAccounts").filter(t => t.visible)[0];
            verify(empty);
            mouseClick(empty);
            compare(fake.calls, []);
        }

        function test_choiceWhileOneIsChosenIsIgnored() {
            fake.state = top.pickerState(true, false, "");
            const page = makePage();
            mouseClick(findAll(page, "sipCard")[0]);
            compare(fake.calls, []);
            mouseClick(findChild(page, "pickerBack"));
            compare(fake.calls, ["reset"]);
        }

        function test_failureAlertOncePerNewState() {
            const page = makePage();
            const failed = Object.assign({}, fake.state, { formStatus: 3, failed: true, error: "Invalid login or password" });
            fake.state = failed;
            tryVerify(() => host.current !== null);
            compare(host.current.message, "Invalid login or password");
            host.hide();
            // A new layout of the same state shows nothing more.
            page.width = 320;
            wait(50);
            compare(host.current, null);
            // A new failure without a message.
            fake.state = Object.assign({}, failed, { error: "" });
            tryVerify(() => host.current !== null);
            compare(host.current.message, "Authentication failure");
        }

        function test_googleButton() {
            const page = makePage();
            const google = findChild(page, "googleButton");
            compare(google.text, "Sign in with Google");
            mouseClick(google);
            compare(fake.calls, ["google"]);
            fake.state = Object.assign({}, fake.state, { inProgress: true });
            verify(!google.visible);
            verify(!findChild(page, "loginButton").visible);
            verify(findChild(page, "loginProgress").visible);
        }
    }
}
