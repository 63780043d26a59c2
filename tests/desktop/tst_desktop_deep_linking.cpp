// URL schemes: the parameter rules as a table, dispatch to the handlers, and the hand-over
// of a link from a second process (this program started again with --hand-over).

#include "app/app_deep_linking.h"
#include "app/app_deep_linking_channel.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace qv {

// One list for each kind of handler. Comparing whole lists shows which handlers ran, with what
// values, how often and in what order.
struct Seen
{
    QStringList calls;
    QStringList spies;
    QStringList oauth;
    QStringList dialogs;
};

// The handlers are added once, in initTestCase, to the shared appDeepLinking object and write into
// m_seen. A test that adds handlers of its own must remove them again, or they also run in the
// tests after it.
class TstDesktopDeepLinking : public QObject
{
    Q_OBJECT

private:
    Seen m_seen;
    QTemporaryDir m_dir;
    AppDeepLinkingChannel *m_channel = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(appDeepLinking.getInitialNumber(), std::nullopt);
        m_channel = new AppDeepLinkingChannel(m_dir.filePath(QStringLiteral("links")), this);
        // The channel listens for the whole run, because a later test sends it a link from a
        // second process.
        QVERIFY(m_channel->listen());
        // The start-up link arrives before any call handler exists and is kept for later.
        m_channel->setInitialLinks({ QStringLiteral("tel:+380441234567") });
        appDeepLinking.setChannel(m_channel);
        QCoro::waitFor(appDeepLinking.ensureInitialized());
        QVERIFY(appDeepLinking.isInitialized());
        QCOMPARE(appDeepLinking.getInitialNumber(), std::optional<QString>(QStringLiteral("+380441234567")));

        appDeepLinking.addVoIPHandler([this](const QString &number) { m_seen.calls << number; });
        appDeepLinking.addVoIPSpyCallHandler(
            [this](const QString &number, const QString &spyId, const std::optional<QString> &clientId) {
                // The parts are joined with a bar, and a missing client id is written as <null>,
                // so it cannot be mistaken for an empty one.
                m_seen.spies << number + u'|' + spyId + u'|' + clientId.value_or(QStringLiteral("<null>"));
            });
        appDeepLinking.addOauthHandler([this](const QString &code) { m_seen.oauth << code; });
        appDeepLinking.addDialogHandler([this](const QString &projectId, const QString &dialogId) {
            m_seen.dialogs << projectId + u'/' + dialogId;
        });
    }

    // Runs before each test function and each data row, so the expected lists hold only what that
    // one link caused.
    void init() { m_seen = {}; }

    void pathParameterRules_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("plus, digits, blanks, brackets, hyphens")
            << QStringLiteral("tel:+1 (555) 123-45-67") << QStringLiteral("+15551234567");
        // Percent codes are decoded before the number is cleaned: %2B becomes the plus and %20 a
        // blank, which is then dropped.
        QTest::newRow("encoded blanks")
            << QStringLiteral("tel:%2B7%20999%20000") << QStringLiteral("+7999000");
        // The shortest number accepted after a plus has three digits; the next row, with two,
        // gives nothing.
        QTest::newRow("plus and three digits") << QStringLiteral("tel:+123") << QStringLiteral("+123");
        QTest::newRow("plus and two digits") << QStringLiteral("tel:+12") << QString();
        // The dot is dropped and the two letters left are enough, while the single letter in the
        // next row is not.
        QTest::newRow("callto letters") << QStringLiteral("callto:a.b") << QStringLiteral("ab");
        QTest::newRow("single letter") << QStringLiteral("callto:a") << QString();
        QTest::newRow("blanks and brackets only") << QStringLiteral("qvtel:( ) ()") << QString();
        QTest::newRow("sip login") << QStringLiteral("qvmsg:agent_101") << QStringLiteral("agent_101");
        QTest::newRow("unsupported scheme") << QStringLiteral("https:12345") << QString();
        QTest::newRow("no scheme") << QStringLiteral("12345") << QString();
        QTest::newRow("control characters dropped")
            << QStringLiteral("tel:10%0D%0A0") << QStringLiteral("100");
    }

    void pathParameterRules()
    {
        QFETCH(QString, link);
        QFETCH(QString, expected);
        // No parameter and an empty one compare alike here; in both cases the dispatch below must
        // make no call.
        const auto param = appDeepLinking.tryGetDeepLinkParamFromUri(QUrl(link));
        QCOMPARE(param.value_or(QString()), expected);
        // Handlers run within dispatch(), so their results can be checked straight after it.
        appDeepLinking.dispatch(QUrl(link));
        QCOMPARE(m_seen.calls, expected.isEmpty() ? QStringList() : QStringList { expected });
        QVERIFY(m_seen.spies.isEmpty() && m_seen.oauth.isEmpty() && m_seen.dialogs.isEmpty());
    }

    void queryLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("spies");
        QTest::addColumn<QStringList>("oauth");
        QTest::addColumn<QStringList>("dialogs");
        const QStringList none;
        QTest::newRow("spy with client") << QStringLiteral("qvspy:?number=100&spyId=abc&clientId=c1") << none
                                         << QStringList { QStringLiteral("100|abc|c1") } << none << none;
        QTest::newRow("spy without client")
            << QStringLiteral("qvspy:?number=100&spyId=abc") << none
            << QStringList { QStringLiteral("100|abc|<null>") } << none << none;
        QTest::newRow("spy without spyId")
            << QStringLiteral("qvspy:?number=100") << none << none << none << none;
        // Encoded control characters in a spy link make the whole link void, whichever parameter
        // holds them. In a tel link they are only dropped, as the path rules show.
        QTest::newRow("spy id with CR LF")
            << QStringLiteral("qvspy:?number=100&spyId=a%0D%0AX-Evil:%201") << none << none << none << none;
        QTest::newRow("spy number with tab")
            << QStringLiteral("qvspy:?number=1%0900&spyId=abc") << none << none << none << none;
        QTest::newRow("spy client with NUL")
            << QStringLiteral("qvspy:?number=100&spyId=abc&clientId=c%001") << none << none << none << none;
        // The code reaches the handler decoded: %2F arrives as a slash.
        QTest::newRow("oauth code") << QStringLiteral("quorvanta-oauth://auth?code=4%2F0AX") << none << none
                                    << QStringList { QStringLiteral("4/0AX") } << none;
        // The path 12345 would count as a number under a calling scheme. Here only the code is
        // used and no call is made.
        QTest::newRow("oauth with path never calls") << QStringLiteral("quorvanta-oauth:12345?code=x") << none
                                                     << none << QStringList { QStringLiteral("x") } << none;
        QTest::newRow("oauth without code")
            << QStringLiteral("quorvanta-oauth://auth?state=1") << none << none << none << none;
        QTest::newRow("dialog") << QStringLiteral("qvdialog:?projectId=7&dialogId=99") << none << none << none
                                << QStringList { QStringLiteral("7/99") };
        QTest::newRow("dialog missing id")
            << QStringLiteral("qvdialog:?projectId=7") << none << none << none << none;
        // Path and query are handled independently: 555 goes to the call handler and the two ids
        // go to the dialogue handler.
        QTest::newRow("dialog with a path also calls")
            << QStringLiteral("qvdialog:555?projectId=7&dialogId=99") << QStringList { QStringLiteral("555") }
            << none << none << QStringList { QStringLiteral("7/99") };
    }

    void queryLinks()
    {
        QFETCH(QString, link);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, spies);
        QFETCH(QStringList, oauth);
        QFETCH(QStringList, dialogs);
        appDeepLinking.dispatch(QUrl(link));
        QCOMPARE(m_seen.calls, calls);
        QCOMPARE(m_seen.spies, spies);
        QCOMPARE(m_seen.oauth, oauth);
        QCOMPARE(m_seen.dialogs, dialogs);
        // The start-up number seen in initTestCase is no longer given out, and none of these links
        // sets a new one.
        QCOMPARE(appDeepLinking.getInitialNumber(), std::nullopt);
    }

    void failingHandlerDoesNotStopTheOthers()
    {
        const auto id
            = appDeepLinking.addOauthHandler([](const QString &) { throw std::runtime_error("boom"); });
        // Added after the throwing handler, so it runs only if dispatch carries on past the
        // exception. The handler from initTestCase was added first, which gives z before z!.
        const auto second
            = appDeepLinking.addOauthHandler([this](const QString &code) { m_seen.oauth << code + u'!'; });
        appDeepLinking.dispatch(QUrl(QStringLiteral("quorvanta-oauth://auth?code=z")));
        QCOMPARE(m_seen.oauth, QStringList({ QStringLiteral("z"), QStringLiteral("z!") }));
        // Both handlers leave the shared object again; the second dispatch then reaches only the
        // one from initTestCase and records a single y.
        appDeepLinking.removeOauthHandler(id);
        appDeepLinking.removeOauthHandler(second);
        m_seen = {};
        appDeepLinking.dispatch(QUrl(QStringLiteral("quorvanta-oauth://auth?code=y")));
        QCOMPARE(m_seen.oauth, QStringList { QStringLiteral("y") });
    }

    void linksFromArguments()
    {
        const QStringList args { QStringLiteral("app"), QStringLiteral("--flag"), QStringLiteral("TEL:100"),
            QStringLiteral("https://example.test"), QStringLiteral("qvspy:?number=1&spyId=2") };
        // The scheme is matched without regard to case, but the link is returned as typed, so
        // TEL:100 keeps its capitals. The program name, the flag and the https address are left
        // out, and the order is kept.
        QCOMPARE(AppDeepLinkingChannel::linksFromArguments(args),
            QStringList({ QStringLiteral("TEL:100"), QStringLiteral("qvspy:?number=1&spyId=2") }));
    }

    void secondProcessHandsTheLinkOver()
    {
        QProcess second;
        // Starts this same program; main() sees --hand-over and sends the link instead of running
        // the tests.
        second.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--hand-over"), m_channel->socketName(),
                QStringLiteral("tel:+44 20 7946 0000") });
        QVERIFY(second.waitForStarted(5000));
        // The check is repeated while the event loop runs, which the channel needs to receive the
        // link. A plain blocking wait would keep it from arriving.
        QTRY_COMPARE_WITH_TIMEOUT(m_seen.calls, QStringList { QStringLiteral("+442079460000") }, 10000);
        // waitForFinished() returns false for a process that has already ended, so it is called
        // only while the process still runs.
        if (second.state() != QProcess::NotRunning)
            QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        // A second listener on the same socket refuses: that instance hands over and exits.
        AppDeepLinkingChannel other(m_channel->socketName());
        QVERIFY(!other.listen());
    }

    void desktopEntryRegistersEveryScheme()
    {
        QFile entry(QStringLiteral(QV_SOURCE_DIR "/packaging/quorvanta-telvano.desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        // The newlines on both sides require the whole line to match. %u is the desktop entry code
        // for a single URL, which is how the link reaches the program's arguments.
        QVERIFY(text.contains(QStringLiteral("\nExec=quorvanta-telvano %u\n")));
        // Checks the desktop entry and isAcceptedScheme() against one list. A new scheme has to be
        // added in all three places, or the system offers links the program refuses, or the other
        // way round.
        for (const char *scheme :
            { "tel", "callto", "qvtel", "qvmsg", "qvspy", "qvdialog", "quorvanta-oauth" }) {
            QVERIFY2(
                text.contains(QStringLiteral("x-scheme-handler/%1;").arg(QLatin1String(scheme))), scheme);
            QVERIFY(AppDeepLinking::isAcceptedScheme(QLatin1String(scheme)));
        }
    }

    void handOverWithoutListenerFails()
    {
        // Nothing listens under this name, so the hand-over has to report failure and not pretend
        // that the link was delivered.
        QVERIFY(!AppDeepLinkingChannel::handOver(
            m_dir.filePath(QStringLiteral("nobody")), { QStringLiteral("tel:1") }, 500));
    }
};

} // namespace qv

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Four arguments: the program, --hand-over, the socket name and the link. This is handled
    // before QTest::qExec, which would reject the unknown option. Exit code 0 means the link was
    // handed over, and the parent test checks for it.
    if (args.size() == 4 && args[1] == QLatin1String("--hand-over"))
        return qv::AppDeepLinkingChannel::handOver(args[2], { args[3] }) ? 0 : 1;
    qv::TstDesktopDeepLinking test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop_deep_linking.moc"
