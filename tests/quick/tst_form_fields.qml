import QtQuick
import QtTest
import Telvano.Ui

Item {
    width: 400
    height: 710

    Column {
        width: parent.width
        LoginField {
            id: login
            width: parent.width
            label: "Login"
            validator: text => text.length === 0 ? "Enter the login" : ""
        }
        PasswordField {
            id: password
            width: parent.width
            label: "Password"
            property int submits: 0
            onSubmitted: submits++
        }
        ContactPageField {
            id: contact
            width: parent.width
            label: "Name"
            validator: text => text.length === 0 ? "Required" : null
        }
        STUNServerField {
            id: stun
            width: parent.width
        }
        STUNServerField {
            id: stunWithValue
            width: parent.width
            initialValue: "stun.example.com"
        }
        Search {
            id: search
            width: parent.width
            showClear: true
        }
    }

    TestCase {
        name: "FormFields"
        when: windowShown

        function test_lengthLimits_data() {
            return [
                { tag: "login", field: login, max: 120 },
                { tag: "password", field: password, max: 120 },
                { tag: "contact", field: contact, max: 50 },
                { tag: "server", field: stun, max: 253 }
            ];
        }
        function test_lengthLimits(data) {
            data.field.text = "";
            data.field.input.forceActiveFocus();
            data.field.input.insert(0, "x".repeat(data.max + 5));
            compare(data.field.text.length, data.max);
        }

        function test_validatorRunsOnFormValidation() {
            login.text = "";
            compare(login.shownError, "");
            verify(!login.validate());
            compare(login.shownError, "Enter the login");
            verify(findChild(login, "fieldError").visible);
            login.text = "agent";
            verify(login.validate());
            compare(login.shownError, "");
        }

        function test_errorTextWins() {
            login.errorText = "Wrong login or password";
            compare(login.shownError, "Wrong login or password");
            login.errorText = "";
        }

        function test_contactFieldValidatesWhileTyping() {
            contact.text = "A";
            contact.input.forceActiveFocus();
            contact.input.cursorPosition = 1;
            keyClick(Qt.Key_Backspace);
            compare(contact.text, "");
            compare(contact.shownError, "Required");
        }

        function test_passwordToggle() {
            verify(password.hidden);
            compare(password.input.echoMode, 2); // TextInput.Password
            mouseClick(findChild(password, "passwordEye"));
            verify(!password.hidden);
            compare(password.input.echoMode, 0);
            mouseClick(findChild(password, "passwordEye"));
            verify(password.hidden);
        }

        function test_passwordSubmit() {
            password.input.forceActiveFocus();
            keyClick(Qt.Key_Return);
            compare(password.submits, 1);
        }

        // A tap outside a sign-in field or the search bar ends the editing; a tap inside it,
        // on its own buttons too, keeps the focus.
        function test_tapOutsideTakesTheFocus_data() {
            return [
                { tag: "login", field: login.input, inside: login.input },
                { tag: "password", field: password.input, inside: findChild(password, "passwordEye") },
                { tag: "search", field: search.field, inside: findChild(search, "searchClear") }
            ];
        }
        function test_tapOutsideTakesTheFocus(data) {
            data.field.forceActiveFocus();
            verify(data.field.activeFocus);
            mouseClick(data.inside, data.inside.width / 2, data.inside.height / 2);
            verify(data.field.activeFocus, "a tap inside keeps the focus");
            mouseClick(data.field.Window.window.contentItem, 390, 700);
            verify(!data.field.activeFocus, "a tap outside takes it away");
            password.hidden = true;
        }

        function test_tapOnAnotherFieldMovesTheFocus() {
            login.input.forceActiveFocus();
            mouseClick(password.input, 60, password.input.height / 2);
            verify(!login.input.activeFocus);
            verify(password.input.activeFocus);
        }

        function test_serverInitialValue() {
            compare(stunWithValue.text, "stun.example.com");
        }
    }
}
