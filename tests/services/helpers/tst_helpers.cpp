#include "services/helpers/check_helper.h"
#include "services/helpers/crypto_helper.h"
#include "services/helpers/date_time_helper.h"
#include "services/helpers/debouncer.h"
#include "services/helpers/phone_number_mask.h"
#include "services/helpers/size_helper.h"
#include "services/helpers/str_helper.h"
#include "services/helpers/transformer_helper.h"
#include "services/helpers/uri_helper.h"
#include "support/fake_desktop_opener.h"
#include "support/foundation_await.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLocale>
#include <QSet>
#include <QTest>

using namespace std::chrono_literals;
using qv::test::awaitTask;

// Needed for the optional columns of the tables, which Qt Test stores by meta type. The macro
// specializes a Qt template and so must stand outside namespace qv, ahead of the first use.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace qv {

namespace {

// What the desktop's services hand an address of one scheme to, in place of a browser.
class AddressCatcher : public QObject
{
    Q_OBJECT

public:
    QStringList addresses;

public Q_SLOTS:
    // QDesktopServices finds this slot by the text "take" given in launchWithoutADesktopOpener, so
    // a new name must be changed there too. The full encoding lets the address be compared with
    // the text that was launched.
    void take(const QUrl &url) { addresses << url.toString(QUrl::FullyEncoded); }
};

} // namespace

class TstFoundationHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void checks_data();
    void checks();
    void sipAndDiversion_data();
    void sipAndDiversion();
    void nineDigits();
    void initials_data();
    void initials();
    void ellipsisAndCompare();
    void clearedPhoneNumber_data();
    void clearedPhoneNumber();
    void durations();
    void prettyDirection_data();
    void prettyDirection();
    void dates();
    void queryParameter();
    void safeDecodeUri_data();
    void safeDecodeUri();
    void launchOpensOnlyAllowedLinks();
    void launchTellsWhenNothingOpens_data();
    void launchTellsWhenNothingOpens();
    void launchWithoutADesktopOpener_data();
    void launchWithoutADesktopOpener();
    void launchFromClosedViewIsSilent();

    void digests();
    void timestamps();
    void nonce();
    void sizes_data();
    void sizes();
    void lastMessageTime();
    void debouncerRunsOnlyTheLast();
    void debouncerCancel();
};

void TstFoundationHelpers::initTestCase()
{
    // The expected texts hold English names such as "07 Mar 2025" and "Tue"; under the locale of
    // the machine they could come out in another language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TstFoundationHelpers::checks_data()
{
    // The name in this column picks the function in checks(), so a new kind of row also needs an
    // entry in the map there.
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    const auto row = [](const char *name, const char *check, const QString &text, bool expected) {
        QTest::newRow(name) << QString::fromLatin1(check) << text << expected;
    };
    row("valid: one digit", "valid", QStringLiteral("1"), false);
    row("valid: two digits", "valid", QStringLiteral("12"), true);
    row("valid: formatted", "valid", QStringLiteral("+1 (234) 567-89-00"), true);
    row("valid: letter", "valid", QStringLiteral("12a34"), false);
    row("valid: ends with hyphen", "valid", QStringLiteral("123-"), false);
    // In a regular expression `$` also matches just before a final line feed. This row, like the
    // one for "url", requires such a text to be refused.
    row("valid: final line feed", "valid", QStringLiteral("12345\n"), false);
    // These rows ask for a plus and a first digit other than 0, and put the upper limit at 15
    // digits: 15 pass, 16 do not.
    row("full: twelve digits", "full", QStringLiteral("+380501234567"), true);
    row("full: leading zero", "full", QStringLiteral("+0501234567"), false);
    row("full: one digit", "full", QStringLiteral("+1"), false);
    row("full: fifteen digits", "full", QStringLiteral("+123456789012345"), true);
    row("full: sixteen digits", "full", QStringLiteral("+1234567890123456"), false);
    row("sip: letters", "sip", QStringLiteral("alice"), true);
    row("sip: letter and digits", "sip", QStringLiteral("a1001"), true);
    row("sip: digit first", "sip", QStringLiteral("1alice"), false);
    row("sip: plus first", "sip", QStringLiteral("+alice"), false);
    row("email: points", "email", QStringLiteral("john.doe@mail.com"), true);
    row("email: trailing text", "email", QStringLiteral("a@b.c!! and more"), true);
    row("email: starts with at", "email", QStringLiteral("@mail.com"), false);
    row("email: no point in domain", "email", QStringLiteral("a@mailcom"), false);
    // A name needs at least one letter, of any script. Digits may stand beside it, so "100 a"
    // passes while "12345" and the empty text do not.
    row("name: cyrillic", "name", QStringLiteral("Іван"), true);
    row("name: accented", "name", QStringLiteral("José"), true);
    row("name: digits", "name", QStringLiteral("12345"), false);
    row("name: empty", "name", QString(), false);
    row("name: digits then letter", "name", QStringLiteral("100 a"), true);
    // Unlike a name, this text may be empty.
    row("text: empty", "text", QString(), true);
    row("text: allowed marks", "text", QStringLiteral("Київ (центр) 12:30 / o'k ʼ` test_1-2."), true);
    row("text: comma", "text", QStringLiteral("Hello, world"), false);
    // The no-break space passes as a blank, while the comma and the dollar sign around this row
    // are refused.
    row("text: no-break space", "text", QStringLiteral("a\u00A0b"), true);
    row("text: dollar", "text", QStringLiteral("a$b"), false);
    row("url: https with path", "url", QStringLiteral("https://example.com/a/b?c=1"), true);
    row("url: bare host", "url", QStringLiteral("example.com"), true);
    row("url: port", "url", QStringLiteral("http://media.example.org:8080/x"), true);
    row("url: no point", "url", QStringLiteral("http://localhost"), false);
    row("url: long label", "url", QStringLiteral("https://example.toolongtld"), false);
    row("url: final line feed", "url", QStringLiteral("https://example.com/x\n"), false);
    row("gif: upper case", "gif", QStringLiteral("https://x.com/a/cat.GIF"), true);
    row("gif: png", "gif", QStringLiteral("https://x.com/a/cat.png"), false);
}

void TstFoundationHelpers::checks()
{
    QFETCH(QString, check);
    QFETCH(QString, text);
    QFETCH(bool, expected);
    // Plain function pointers, so a check added here must have exactly this signature.
    const QHash<QString, bool (*)(const QString &)> checks {
        { QStringLiteral("valid"), &checkNumberIsValid },
        { QStringLiteral("full"), &checkNumberIsFull },
        { QStringLiteral("sip"), &checkNumberIsSip },
        { QStringLiteral("email"), &checkIsEmail },
        { QStringLiteral("name"), &checkIsName },
        { QStringLiteral("text"), &checkStringIsValid },
        { QStringLiteral("url"), &isValidUrl },
        { QStringLiteral("gif"), &isGifUrl },
    };
    // For an unknown name value() returns a null pointer, and the call would crash instead of
    // failing the test.
    QCOMPARE(checks.value(check)(text), expected);
}

void TstFoundationHelpers::sipAndDiversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("user");
    // Optional, so that "no diversion found" differs from an empty number.
    QTest::addColumn<std::optional<QString>>("diversion");
    QTest::newRow("number") << "sip:1001@pbx.local"
                            << "1001" << std::optional<QString>();
    QTest::newRow("bracketed name") << "<sip:alice@pbx.local>"
                                    << "alice" << std::optional<QString>();
    QTest::newRow("no host") << "sip:bob"
                             << "bob" << std::optional<QString>();
    QTest::newRow("plain") << "carol"
                           << "carol" << std::optional<QString>();
    QTest::newRow("diversion") << "<sip:380501234567@pbx>;reason=unconditional"
                               << "380501234567" << std::optional<QString>(QStringLiteral("380501234567"));
    // The two functions part ways here: the user name comes from the first address, while the
    // diversion passes over "abc" and takes 777 from the second.
    QTest::newRow("diversion second") << "<sip:abc@h>, <sip:777@h>"
                                      << "abc" << std::optional<QString>(QStringLiteral("777"));
}

void TstFoundationHelpers::sipAndDiversion()
{
    QFETCH(QString, text);
    QFETCH(QString, user);
    QFETCH(std::optional<QString>, diversion);
    QCOMPARE(StrHelper::getSipUsername(text), user);
    QCOMPARE(StrHelper::getPhoneNumberFromDiversion(text), diversion);
}

void TstFoundationHelpers::nineDigits()
{
    // The last nine digits count: of the twelve in 380501234567 the leading 380 is cut. Exactly
    // nine digits come back as they are.
    QCOMPARE(StrHelper::extractNineDigits(QStringLiteral("380501234567")), QStringLiteral("501234567"));
    QCOMPARE(StrHelper::extractNineDigits(QStringLiteral("123456789")), QStringLiteral("123456789"));
    // Caught by hand because the text of the exception is compared as well as its type. QFAIL ends
    // the test if nothing is thrown.
    try {
        StrHelper::extractNineDigits(QStringLiteral("12345678"));
        QFAIL("no range error");
    } catch (const std::out_of_range &error) {
        QCOMPARE(
            QString::fromUtf8(error.what()), QStringLiteral("Phone number must be at least 9 digits long"));
    }
}

void TstFoundationHelpers::initials_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("initials");
    QTest::newRow("two words") << "john smith"
                               << "JS";
    // Two blanks in a row make no empty word between them, and the third word is left out: "AM",
    // not "AML".
    QTest::newRow("three words") << "Anna  Maria Lee"
                                 << "AM";
    // A single word gives its first two letters.
    QTest::newRow("one word") << "anna"
                              << "AN";
    // A text of one letter comes back unchanged, yet the same letter after a space is upper-cased
    // in the next row. Both results are fixed here.
    QTest::newRow("one lower-case letter") << "a"
                                           << "a";
    QTest::newRow("letter after space") << " a"
                                        << "A";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("spaces only") << "   "
                                 << "";
    QTest::newRow("cyrillic") << "олена петрова"
                              << "ОП";
}

void TstFoundationHelpers::initials()
{
    QFETCH(QString, text);
    QFETCH(QString, initials);
    QCOMPARE(StrHelper::getInitials(text), initials);
}

void TstFoundationHelpers::ellipsisAndCompare()
{
    // The number is how many characters are kept, not the final length: 5 of "abcdefg" plus three
    // points make 8, more than the 7 of the original. With a limit of 7 nothing is cut.
    QCOMPARE(StrHelper::ellipsis(5, QStringLiteral("abcdefg")), QStringLiteral("abcde..."));
    QCOMPARE(StrHelper::ellipsis(7, QStringLiteral("abcdefg")), QStringLiteral("abcdefg"));
    QVERIFY(StrHelper::comparePhoneNumbers(QStringLiteral("+380501234567"), QStringLiteral("380501234567")));
    QVERIFY(StrHelper::comparePhoneNumbers(QStringLiteral("+1"), QStringLiteral("+1")));
    // A leading plus makes no difference, but just one is passed over: "++1" still has a plus left
    // and differs from "1".
    QVERIFY(!StrHelper::comparePhoneNumbers(QStringLiteral("1"), QStringLiteral("++1")));
    QVERIFY(!StrHelper::comparePhoneNumbers(QStringLiteral("1"), std::nullopt));
}

void TstFoundationHelpers::clearedPhoneNumber_data()
{
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<QString>("cleared");
    using V = std::optional<QString>;
    QTest::newRow("none") << V() << "";
    // An optional that holds an empty text, as against the row above, which holds nothing. Both
    // give an empty result.
    QTest::newRow("empty") << V(QString()) << "";
    QTest::newRow("formatted with plus") << V(QStringLiteral("+1 (234) 567-89")) << "+123456789";
    QTest::newRow("no plus") << V(QStringLiteral("8 050 123")) << "8050123";
    // With two stars the part between them counts: "12 3" becomes 123, and the 456 behind the
    // second star is dropped.
    QTest::newRow("between stars") << V(QStringLiteral("abc*12 3*456")) << "123";
    // One star encloses nothing, and both digits remain.
    QTest::newRow("one star") << V(QStringLiteral("x*5 5")) << "55";
    QTest::newRow("no digits") << V(QStringLiteral("abc")) << "";
}

void TstFoundationHelpers::clearedPhoneNumber()
{
    QFETCH(std::optional<QString>, text);
    QFETCH(QString, cleared);
    QCOMPARE(TransformerHelper::clearedPhoneNumber(text), cleared);
}

void TstFoundationHelpers::durations()
{
    // 125 s is 2 min and 5 s. The double blank in the middle and the blank at the end belong to
    // the format.
    QCOMPARE(TransformerHelper::prettyDurationTransformer(125), QStringLiteral("02 min  05 sec "));
    // Minutes are not carried into hours: 6000 / 60 = 100.
    QCOMPARE(TransformerHelper::prettyDurationTransformer(6000), QStringLiteral("100 min  00 sec "));
    // A negative duration is shown as zero.
    QCOMPARE(TransformerHelper::prettyDurationTransformer(-4), QStringLiteral("00 min  00 sec "));
    // This format does drop the hours: 3725 s is 1 h 2 min 5 s, and 02:05 is shown.
    QCOMPARE(TransformerHelper::getTimeFormatFromSeconds(3725), QStringLiteral("02:05"));
    QCOMPARE(TransformerHelper::getTimeFormatFromSeconds(59), QStringLiteral("00:59"));
    // A limit belongs to the longer span: 59 s is still "less than minute", 60 s already "less
    // than hour". Negative values fall into the shortest span.
    const QList<std::pair<qint64, const char *>> words { { -1, "Less than minute ago" },
        { 59, "Less than minute ago" }, { 60, "Less than hour ago" }, { 3600, "Less than day ago" },
        { 86400, "Less than week ago" } };
    for (const auto &[seconds, text] : words)
        QCOMPARE(
            TransformerHelper::durationToApproximatelyWordTransformer(seconds), QString::fromLatin1(text));
}

void TstFoundationHelpers::prettyDirection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("unchanged");
    QTest::newRow("five digits") << "12345" << true;
    QTest::newRow("name") << "Reception" << true;
    QTest::newRow("star") << "*12345678" << true;
    QTest::newRow("sip address") << "1001@pbx.local" << true;
    QTest::newRow("twelve digits") << "380501234567" << false;
    // A short number without "+" is a local one, not a country's: no mask is put over it.
    QTest::newRow("seven-digit local number") << "5550100" << true;
    QTest::newRow("local number with a blank") << "555 0100" << true;
    // The same seven digits as in the local number above. The plus alone makes them an
    // international number that gets a mask.
    QTest::newRow("seven digits after a plus") << "+5550100" << false;
    QTest::newRow("eleven digits") << "12025550123" << false;
}

void TstFoundationHelpers::prettyDirection()
{
    QFETCH(QString, text);
    QFETCH(bool, unchanged);
    const QString shown = TransformerHelper::prettyDirectionTransformer(text);
    if (unchanged) {
        QCOMPARE(shown, text);
    } else {
        // The exact grouping is left open here: the text must change, hold one plus, and sanitize
        // to the same result as the input, so that the mask loses or adds no digit.
        QVERIFY2(shown != text, qPrintable(shown));
        QCOMPARE(shown.count(u'+'), 1);
        QCOMPARE(PhoneNumberMask::sanitize(shown), PhoneNumberMask::sanitize(text));
    }
}

void TstFoundationHelpers::dates()
{
    const QDate today = QDate::currentDate();
    const QList<qint64> one = TransformerHelper::getDateFromTo(1);
    QCOMPARE(one.size(), 2);
    // The list holds the first and the last second of the span, and the last is part of it: 86399
    // is 24 * 3600 - 1.
    QCOMPARE(one.at(0), today.startOfDay().toSecsSinceEpoch());
    QCOMPARE(one.at(1), today.startOfDay().toSecsSinceEpoch() + 86399);
    // Today counts as one of the seven days, so the span begins six days back.
    QCOMPARE(TransformerHelper::getDateFromTo(7).at(0), today.addDays(-6).startOfDay().toSecsSinceEpoch());

    // Built in local time and formatted in local time again, so the result is the same in any time
    // zone.
    const qint64 time = QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)).toSecsSinceEpoch();
    QCOMPARE(TransformerHelper::prettyDateTransformer(time), QStringLiteral("07 Mar 2025"));
    // A format given by the caller is used as it stands, with its leading and double blanks.
    QCOMPARE(TransformerHelper::prettyDateTransformer(time, QStringLiteral(" dd MMM yyyy  HH:mm:ss")),
        QStringLiteral(" 07 Mar 2025  14:05:09"));
}

void TstFoundationHelpers::queryParameter()
{
    QCOMPARE(
        TransformerHelper::getQueryParameterFromUri(QStringLiteral("http://127.0.0.1/api/clients?page=3")),
        std::optional<QString>(QStringLiteral("3")));
    // The parameter is found behind another one, and its value is decoded: "a%20b" becomes "a b".
    QCOMPARE(
        TransformerHelper::getQueryParameterFromUri(QStringLiteral("http://127.0.0.1/api?x=1&page=a%20b")),
        std::optional<QString>(QStringLiteral("a b")));
    // An address without `page` gives no value, not an empty one.
    QCOMPARE(TransformerHelper::getQueryParameterFromUri(QStringLiteral("http://127.0.0.1/api")),
        std::optional<QString>());
}

void TstFoundationHelpers::safeDecodeUri_data()
{
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<QString>("decoded");
    using V = std::optional<QString>;
    QTest::newRow("none") << V() << "";
    QTest::newRow("space") << V(QStringLiteral("a%20b.pdf")) << "a b.pdf";
    // Just percent escapes are decoded; reading a plus as a blank belongs to form data and would
    // change file names.
    QTest::newRow("plus stays") << V(QStringLiteral("a+b")) << "a+b";
    QTest::newRow("utf-8") << V(QStringLiteral("%D1%84%D0%B0%D0%B9%D0%BB.txt")) << "файл.txt";
    // One escape that can't be read leaves the text as it was, instead of failing or dropping
    // characters.
    QTest::newRow("bad escape") << V(QStringLiteral("100%zz")) << "100%zz";
    QTest::newRow("cut escape") << V(QStringLiteral("50%")) << "50%";
    // E2 82 begins a UTF-8 character of three bytes whose last byte is absent. The text keeps its
    // escapes and gets no replacement character.
    QTest::newRow("broken utf-8") << V(QStringLiteral("x%E2%82")) << "x%E2%82";
    QTest::newRow("plain unicode") << V(QStringLiteral("ß%20ok")) << "ß ok";
}

void TstFoundationHelpers::safeDecodeUri()
{
    QFETCH(std::optional<QString>, text);
    QFETCH(QString, decoded);
    QCOMPARE(UriHelper::safeDecodeUri(text), decoded);
}

void TstFoundationHelpers::launchOpensOnlyAllowedLinks()
{
    test::FakeDesktopOpener opener(test::FakeDesktopOpener::Opens);
    QVERIFY(opener.isValid());
    QObject view;
    QList<QString> alerts;
    UriHelper::setAlertPresenter([&](QObject *context, const QString &text, const QString &address) {
        // A failed check in here leaves the lambda, not the test function; Qt Test still counts
        // the test as failed.
        QCOMPARE(context, &view);
        // A refused link is not offered for copying.
        QVERIFY(address.isEmpty());
        alerts.append(text);
    });
    QVERIFY(awaitTask(UriHelper::launch(&view, QStringLiteral("https://127.0.0.1/terms"))));
    QVERIFY(awaitTask(UriHelper::launch(&view, QStringLiteral("tel:+380501234567"))));
    // mailTo() gives nothing to wait for, so the next line polls until the third address has come
    // in.
    UriHelper::mailTo(&view, QStringLiteral("support@example.com"));
    QTRY_COMPARE(opener.addresses().size(), 3);
    QCOMPARE(opener.addresses().at(2), QStringLiteral("mailto:support@example.com"));
    QVERIFY(alerts.isEmpty());

    // Three schemes that may not be opened, and an allowed one without a host. Each must give its
    // own alert with the link in it.
    for (const QString &refused : { QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://127.0.0.1/x"),
             QStringLiteral("javascript:alert(1)"), QStringLiteral("https://") }) {
        QVERIFY(!awaitTask(UriHelper::launch(&view, refused)));
        QCOMPARE(alerts.last(), QStringLiteral("Could not launch ") + refused);
    }
    // Still the three from before: no refused link got as far as the opener.
    QCOMPARE(opener.addresses().size(), 3);
    // The presenter refers to `view` and `alerts`, which end with this function, so it may not
    // stay installed.
    UriHelper::setAlertPresenter({});
}

// The desktop's opener runs, but nothing takes the address (no browser): the agent is told,
// with the address to copy. An opener that waits on the browser it started has opened it.
void TstFoundationHelpers::launchTellsWhenNothingOpens_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("opened");
    QTest::newRow("no browser") << int(test::FakeDesktopOpener::NoBrowser) << false;
    // This opener does not end by itself, and the launch must still report success. It therefore
    // can't wait for the process to finish, and the time limit in the test guards that.
    QTest::newRow("a browser in front") << int(test::FakeDesktopOpener::KeepsRunning) << true;
    QTest::newRow("a browser took it") << int(test::FakeDesktopOpener::Opens) << true;
}

void TstFoundationHelpers::launchTellsWhenNothingOpens()
{
    QFETCH(int, answer);
    QFETCH(bool, opened);
    test::FakeDesktopOpener opener { test::FakeDesktopOpener::Answer(answer) };
    QVERIFY(opener.isValid());
    QObject view;
    QStringList alerts;
    QStringList addresses;
    UriHelper::setAlertPresenter([&](QObject *, const QString &text, const QString &address) {
        alerts << text;
        addresses << address;
    });
    const QString support = QStringLiteral("https://127.0.0.1:47443/support?from=app");
    QElapsedTimer took;
    took.start();
    QCOMPARE(awaitTask(UriHelper::launch(&view, support)), opened);
    QVERIFY2(took.elapsed() < 8000, qPrintable(QString::number(took.elapsed())));
    // Handed over exactly once and with its query intact, whether or not it was opened.
    QCOMPARE(opener.addresses(), QStringList { support });
    if (opened) {
        QVERIFY(alerts.isEmpty());
    } else {
        QCOMPARE(alerts, QStringList { QStringLiteral("Could not launch ") + support });
        // Here the address comes along for copying, unlike with a refused link, where it is empty.
        QCOMPARE(addresses, QStringList { support });
    }
    UriHelper::setAlertPresenter({});
}

// A desktop without `xdg-open`: Qt's own way of opening addresses takes them, with the
// handlers set for their schemes.
void TstFoundationHelpers::launchWithoutADesktopOpener_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("web page") << QStringLiteral("https://127.0.0.1:47443/support?from=app");
    QTest::newRow("e-mail") << QStringLiteral("mailto:support@example.com");
}

void TstFoundationHelpers::launchWithoutADesktopOpener()
{
    QFETCH(QString, address);
    test::FakeDesktopOpener opener(test::FakeDesktopOpener::Missing);
    QVERIFY(opener.isValid());
    const QString scheme = QUrl(address).scheme();
    AddressCatcher handler;
    // Handlers are set per scheme, so the row decides whether https or mailto is caught.
    QDesktopServices::setUrlHandler(scheme, &handler, "take");
    QObject view;
    int alerts = 0;
    UriHelper::setAlertPresenter([&](QObject *, const QString &, const QString &) { ++alerts; });
    const bool opened = awaitTask(UriHelper::launch(&view, address));
    // The handler and the presenter are removed before the checks, because a failing QVERIFY or
    // QCOMPARE returns at once and would leave them pointing at local objects that are gone.
    QDesktopServices::unsetUrlHandler(scheme);
    UriHelper::setAlertPresenter({});
    QVERIFY(opened);
    QCOMPARE(handler.addresses, QStringList { address });
    QCOMPARE(alerts, 0);
    // The address came through Qt's handler alone; the opener that is absent recorded nothing.
    QVERIFY(opener.addresses().isEmpty());
}

void TstFoundationHelpers::launchFromClosedViewIsSilent()
{
    int alerts = 0;
    UriHelper::setAlertPresenter([&](QObject *, const QString &, const QString &) { ++alerts; });
    auto *view = new QObject;
    // A QCoro task starts running when it is called, not when it is awaited. Refusing "ftp" needs
    // no wait, so the alert is shown before `view` is deleted in the next line.
    auto task = UriHelper::launch(view, QStringLiteral("ftp://127.0.0.1/x"));
    delete view;
    awaitTask(std::move(task));
    // The launch ran to its end before the view went: one alert; a launch for a view that
    // is gone shows nothing.
    QCOMPARE(alerts, 1);
    // A QPointer never set gives null, the same as one whose object has been deleted.
    QPointer<QObject> gone;
    QVERIFY(!awaitTask(UriHelper::launch(gone.data(), QStringLiteral("ftp://127.0.0.1/x"))));
    QCOMPARE(alerts, 1);
    UriHelper::setAlertPresenter({});
}

void TstFoundationHelpers::digests()
{
    QCOMPARE(md5Hex(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    QCOMPARE(sha256Hex(QStringLiteral("abc")),
        QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // The expected digests are written out, so a change in the order or the joining of the parts
    // shows up here and in the next check.
    QCOMPARE(getSIPEncodedPassword(QStringLiteral("1001"), QStringLiteral("pa55"),
                 QStringLiteral("pbx.realm"), QStringLiteral("1700000000")),
        QStringLiteral("dd8133d64d8f07f1185d822df56035f60ea5c17ea17f9a159ec371b3a8c4b5fb"));
    QCOMPARE(getPAEncodedPassword(QStringLiteral("pa55"), QStringLiteral("1700000000")),
        QStringLiteral("edf7a9304758d80ac9c547d03b0df9b9b0523ac0d0e75dceace1c7544194b6ec"));
    const QString hash = getMediaFileHash(QStringLiteral("m1"), QStringLiteral("msg2"));
    QCOMPARE(hash.size(), 64);
    // The day is part of the hashed text, so a file's hash holds for one UTC day. The MD5 is
    // hashed again as hex text, not as raw bytes.
    QCOMPARE(hash, sha256Hex(md5Hex(QStringLiteral("m1:%1:msg2").arg(getCurrentDayTimestamp()))));
}

void TstFoundationHelpers::timestamps()
{
    // Milliseconds are rounded to the nearest second: 500 goes up to ...001, 499 stays at ...000.
    QCOMPARE(getTimestamp(1'700'000'000'500), QStringLiteral("1700000001"));
    QCOMPARE(getTimestamp(1'700'000'000'499), QStringLiteral("1700000000"));
    QCOMPARE(getTimestamp(1'700'000'000'000), QStringLiteral("1700000000"));
    const qint64 now = getTimestamp().toLongLong();
    // getTimestamp() rounds while currentSecsSinceEpoch() cuts off, so the two may differ by one
    // within the same second.
    QVERIFY(qAbs(now - QDateTime::currentSecsSinceEpoch()) <= 1);

    const QDate day(2024, 2, 29);
    const qint64 expected = QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    QCOMPARE(expected % 86400, 0);
    // The first moment of the day, one in the middle and its last millisecond must lead to the
    // same midnight.
    for (const QTime &time : { QTime(0, 0), QTime(12, 30), QTime(23, 59, 59, 999) }) {
        const QDateTime utc(day, time, Qt::UTC);
        QCOMPARE(getCurrentDayTimestamp(utc), expected);
        // The same moment seen from other zones.
        QCOMPARE(getCurrentDayTimestamp(utc.toOffsetFromUtc(-11 * 3600)), expected);
        QCOMPARE(getCurrentDayTimestamp(utc.toOffsetFromUtc(14 * 3600)), expected);
    }
    QCOMPARE(getCurrentDayTimestamp() % 86400, 0);
}

void TstFoundationHelpers::nonce()
{
    // 64 characters: 10 digits, 25 capitals without W, 26 small letters and 3 marks.
    static const QString alphabet
        = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._");
    QSet<QString> seen;
    for (int n = 0; n < 200; ++n) {
        const QString nonce = getNonce();
        QCOMPARE(nonce.size(), 32);
        QVERIFY(!nonce.contains(u'W'));
        for (const QChar c : nonce)
            QVERIFY(alphabet.contains(c));
        seen.insert(nonce);
    }
    // With 64 choices for each of 32 places a repeat by chance is out of the question, so a
    // smaller set means that the generator repeats itself.
    QCOMPARE(seen.size(), 200);
}

void TstFoundationHelpers::sizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("readable");
    QTest::addColumn<QString>("cache");
    QTest::newRow("1023") << qint64(1023) << "1023 B"
                          << "1023 B";
    QTest::newRow("1024") << qint64(1024) << "1.00 KB"
                          << "1 KB";
    // 1536 / 1024 = 1.5: the readable size keeps two decimals, while the cache size is rounded to
    // a whole number, with the half going up.
    QTest::newRow("1536") << qint64(1536) << "1.50 KB"
                          << "2 KB";
    QTest::newRow("half up") << qint64(1029) << "1.00 KB"
                             << "1 KB"; // 1.0049
    QTest::newRow("1048576") << qint64(1048576) << "1.00 MB"
                             << "1 MB";
    // From a gigabyte on, both forms have one decimal.
    QTest::newRow("1073741824") << qint64(1073741824) << "1.0 GB"
                                << "1.0 GB";
    // 1342177280 / 1073741824 is exactly 1.25. The half must go up to 1.3; rounding to the even
    // digit, as printf usually does with exact halves, would give 1.2.
    QTest::newRow("1.25 GB") << qint64(1342177280) << "1.3 GB"
                             << "1.3 GB";
}

void TstFoundationHelpers::sizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, readable);
    QFETCH(QString, cache);
    QCOMPARE(SizeHelper::readableSize(bytes), readable);
    QCOMPARE(SizeHelper::readableCacheSize(bytes), cache);
}

void TstFoundationHelpers::lastMessageTime()
{
    const QDateTime now(QDate(2025, 3, 12), QTime(10, 0)); // a Wednesday
    QCOMPARE(DateTimeHelper::formatLastMessageTime(std::nullopt, now), QString());
    QCOMPARE(DateTimeHelper::formatLastMessageTime(now.addSecs(-20LL * 60), now), QStringLiteral("09:40"));
    // Only twelve hours back, yet on the day before: the calendar day decides between time and
    // weekday, not a span of 24 hours.
    QCOMPARE(DateTimeHelper::formatLastMessageTime(QDateTime(QDate(2025, 3, 11), QTime(22, 0)), now),
        QStringLiteral("Tue"));
    // Six days back is still named by its weekday, which can't be mistaken for today's. Ten days
    // back gets the full date.
    QCOMPARE(DateTimeHelper::formatLastMessageTime(now.addDays(-6), now), QStringLiteral("Thu"));
    QCOMPARE(DateTimeHelper::formatLastMessageTime(now.addDays(-10), now), QStringLiteral("02.03.2025"));
}

void TstFoundationHelpers::debouncerRunsOnlyTheLast()
{
    Debouncer debouncer(750ms);
    QList<int> ran;
    QElapsedTimer clock;
    qint64 lastCall = 0;
    qint64 ranAt = 0;
    clock.start();
    for (int n = 1; n <= 3; ++n) {
        // `n` is copied because it changes with the loop; the rest is shared by reference and
        // outlives the debouncer's calls.
        debouncer.run([&, n] {
            ran.append(n);
            ranAt = clock.elapsed();
        });
        lastCall = clock.elapsed();
        // The calls come at about 0, 100 and 200 ms, well within the delay of 750 ms, so each new
        // one replaces the one that waits. The third should run at about 950 ms.
        if (n < 3)
            QTest::qWait(100);
    }
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), 1, 5000);
    QCOMPARE(ran.first(), 3);
    // 10 ms less than the delay leaves room for timer precision and for `lastCall` being read just
    // after the call.
    QVERIFY2(ranAt - lastCall >= 740, qPrintable(QString::number(ranAt - lastCall)));
    // Time for a second run to show itself, should a replaced call still come through.
    QTest::qWait(100);
    QCOMPARE(ran.size(), 1);
}

void TstFoundationHelpers::debouncerCancel()
{
    Debouncer debouncer(100ms);
    bool ran = false;
    debouncer.run([&] { ran = true; });
    // Makes sure that a call is really waiting; otherwise the test would pass without cancel()
    // doing anything.
    QVERIFY(debouncer.isPending());
    debouncer.cancel();
    // Well past the delay of 100 ms, so a call that was not cancelled would have run by now.
    QTest::qWait(250);
    QVERIFY(!ran);
}

} // namespace qv

// The macro defines main(), which must lie outside namespace qv, hence the qualified name. The moc
// output below serves both Q_OBJECT classes of this source.
QTEST_MAIN(qv::TstFoundationHelpers)
#include "tst_helpers.moc"
