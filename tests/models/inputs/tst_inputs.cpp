// Validated inputs: the error kinds of every input, in the order they are tested.

#include "models/inputs/validated_inputs.h"

#include <QTest>

using namespace qv;

// Checks input validation by table: each _data slot supplies texts with the expected error name,
// and QTest runs the slot of the same name once for each row. errorName() turns the inputs'
// different error enums into plain text, so the tables can share one form. The rows sit around the
// limits and show which test wins when a text breaks several rules. formState() covers what a
// table cannot: pure and dirty inputs, whole forms and message texts.
class TestModelsCoreInputs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void username_data();
    void username();
    void password_data();
    void password();
    void stunServer_data();
    void stunServer();
    void registrationServer_data();
    void registrationServer();
    void formState();
};

namespace {

// Turns an optional error of any input's enum into text: no value gives "valid", and
// UsernameValidationError::min gives "min".
template<class E> QString errorName(std::optional<E> error)
{
    return error ? enumName(*error) : QStringLiteral("valid");
}

} // namespace

// Length is tested before the characters, and accepted lengths run from 6 to 120 inclusive.
void TestModelsCoreInputs::username_data()
{
    // The column names and types must match the QFETCH calls in username().
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "empty";
    QTest::newRow("five") << "abcde"
                          << "min";
    QTest::newRow("six") << "abcdef"
                         << "valid";
    QTest::newRow("121") << QString(121, 'a') << "max";
    QTest::newRow("120") << QString(120, 'a') << "valid";
    QTest::newRow("address") << "agent.one@example.com"
                             << "valid";
    // Blanks around an address are accepted, while a blank inside a name, as in "agent one", is
    // refused.
    QTest::newRow("address with blanks") << "  agent@example.com  "
                                         << "valid";
    QTest::newRow("two-level domain") << "agent@example.co.uk"
                                      << "valid";
    QTest::newRow("leading full stop") << ".agent1"
                                       << "invalid";
    // Applies to the label right after the @: "ab" is refused and "abc" accepted, yet the "co" of
    // example.co.uk passes.
    QTest::newRow("two-letter label") << "agent@ab.com"
                                      << "invalid";
    QTest::newRow("three-letter label") << "agent@abc.com"
                                        << "valid";
    // Five letters not allowed in a username still give "min", as the length is tested first; with
    // a sixth the length is fine and the characters are refused. Counted in UTF-8 bytes, five
    // would be 10 and pass the minimum.
    QTest::newRow("five Cyrillic") << QString::fromUtf8("абвгд") << "min";
    QTest::newRow("six Cyrillic") << QString::fromUtf8("абвгде") << "invalid";
    QTest::newRow("comma and hyphen") << "a,b-c.d_e"
                                      << "valid";
    QTest::newRow("inner blank") << "agent one"
                                 << "invalid";
    // In a regular expression, $ can also match before a final line break, so this row makes sure
    // that one is not let through.
    QTest::newRow("trailing line break") << "agent1\n"
                                         << "invalid";
    // The emoji takes two UTF-16 units, so the text has 5 and is too short; its 7 UTF-8 bytes
    // would have passed.
    QTest::newRow("emoji counts two units") << QString::fromUtf8("ab\U0001F600c") << "min";
}

void TestModelsCoreInputs::username()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The static validator and the error of a dirty input must give the same answer.
    QCOMPARE(errorName(Username::validator(text)), expected);
    QCOMPARE(errorName(Username::dirty(text).error()), expected);
}

// Lengths from 8 to 120 are accepted, and no characters are ruled out.
void TestModelsCoreInputs::password_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "empty";
    QTest::newRow("seven") << "1234567"
                           << "min";
    QTest::newRow("eight") << "12345678"
                           << "valid";
    // Nine characters including a tab and a line break, so just the length counts.
    QTest::newRow("any characters") << QString::fromUtf8(" ∆ \t\n ✓ !") << "valid";
    QTest::newRow("121") << QString(121, 'x') << "max";
    QTest::newRow("120") << QString(120, 'x') << "valid";
}

void TestModelsCoreInputs::password()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(errorName(Password::dirty(text).error()), expected);
}

// Accepts a host or IP address with an optional "stun:" prefix and port. Length comes first here
// too: "a." is reported as too short, not as a wrong format.
void TestModelsCoreInputs::stunServer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Empty is valid, unlike for the username and password: the field may be left blank.
    QTest::newRow("empty") << ""
                           << "valid";
    QTest::newRow("two") << "a."
                         << "min";
    // 250 letters and ".com" make 254 characters.
    QTest::newRow("254") << QString(250, 'a') + ".com"
                         << "max";
    QTest::newRow("host") << "stun.example.org"
                          << "valid";
    QTest::newRow("prefixed host and port") << "stun:stun.example.org:3478"
                                            << "valid";
    QTest::newRow("ip and port") << "127.0.0.1:3478"
                                 << "valid";
    // Ports run from 1 to 65535; the rows below test the values just outside, for a host name and
    // for an IP address.
    QTest::newRow("port 65535") << "stun.example.org:65535"
                                << "valid";
    QTest::newRow("port 0") << "stun.example.org:0"
                            << "invalid";
    QTest::newRow("port 65536") << "stun.example.org:65536"
                                << "invalid";
    QTest::newRow("ip port 0") << "10.0.0.1:0"
                               << "invalid";
    // The prefix must be in lower case.
    QTest::newRow("prefix in capitals") << "STUN:stun.example.org"
                                        << "invalid";
    QTest::newRow("no full stop") << "localhost"
                                  << "invalid";
    // 256 is too large for an octet, but the text still passes as a host name made of digit
    // labels.
    QTest::newRow("octet 256 as host name") << "256.1.1.1"
                                            << "valid";
    QTest::newRow("six-digit port") << "stun.example.org:123456"
                                    << "invalid";
    QTest::newRow("scheme other") << "turn:stun.example.org"
                                  << "invalid";
}

void TestModelsCoreInputs::stunServer()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(errorName(STUNServer::dirty(text).error()), expected);
}

// Stricter than the STUN server: a plain host or IP address, with no port. Empty is valid here as
// well.
void TestModelsCoreInputs::registrationServer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "valid";
    QTest::newRow("two") << "ab"
                         << "min";
    QTest::newRow("254") << QString(250, 'a') + ".com"
                         << "max";
    QTest::newRow("host") << "sip.example.org"
                          << "valid";
    QTest::newRow("capitals") << "SIP.EXAMPLE.ORG"
                              << "valid";
    QTest::newRow("ip") << "192.168.1.10"
                        << "valid";
    // The same form, host and port, is valid for a STUN server.
    QTest::newRow("with port") << "sip.example.org:5060"
                               << "invalid";
    QTest::newRow("single label") << "localhost"
                                  << "invalid";
    QTest::newRow("underscore") << "sip_1.example.org"
                                << "invalid";
}

void TestModelsCoreInputs::registrationServer()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(errorName(RegistrationServer::dirty(text).error()), expected);
}

// Covers the difference between an untouched (pure) and an edited (dirty) input. error() depends
// on the text alone, while displayError() stays empty until the input is dirty, so a fresh form
// shows no errors.
void TestModelsCoreInputs::formState()
{
    const Username untouched = Username::pure();
    QVERIFY(untouched.isPure());
    QCOMPARE(untouched.error(), UsernameValidationError::empty); // independent of the state
    QCOMPARE(untouched.displayError(), std::nullopt);
    QCOMPARE(Username::dirty("").displayError(), UsernameValidationError::empty);
    // Both hold an empty text, so the state must be part of the comparison.
    QVERIFY(!(Username::dirty("") == Username::pure()));

    QVERIFY(formIsValid(Username::dirty("agent1"), Password::dirty("12345678")));
    // An untouched password is still empty and so has an error, which makes the form invalid even
    // though nothing is displayed.
    QVERIFY(!formIsValid(Username::dirty("agent1"), Password::pure()));
    // Both fields may be empty, so an untouched server form is already valid.
    QVERIFY(formIsValid(STUNServer::pure(), RegistrationServer::pure()));
    QVERIFY(formIsPure(Username::pure(), Password::pure()));

    // The expected messages are the English texts; this test installs no translator.
    QCOMPARE(QString::fromLatin1(messageKey(UsernameValidationError::invalid)),
        QStringLiteral("Username contains invalid characters"));
    QCOMPARE(validationMessage(PasswordValidationError::min), QStringLiteral("Password too short"));
    QCOMPARE(
        validationMessage(STUNServerValidationError::invalid), QStringLiteral("STUN server is wrong format"));
    QCOMPARE(validationMessage(RegistrationServerValidationError::max),
        QStringLiteral("Registration server is too long"));
    // The log form is the type name, a full stop and the value's name.
    QCOMPARE(enumLogText(STUNServerValidationError::min), QStringLiteral("STUNServerValidationError.min"));
}

// Validation needs no windows, so the test runs with a core application and no display.
QTEST_GUILESS_MAIN(TestModelsCoreInputs)
#include "tst_inputs.moc"
