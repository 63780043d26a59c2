// URL schemes: the parameter rules as a table, dispatch to the handlers, the hand-over of a
// link from a second process (this program started again with --hand-over), links handed
// over while the program starts, the private folder of the link socket (and the one of its
// own when another user took that first), and peers of another user (this program started
// again as the user "nobody", when run as root).

#include "app/app_deep_linking.h"
#include "app/app_deep_linking_channel.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr uid_t nobody = 65534;

// This program started again: hands `link` over `socket` and ends with 0 when it was taken.
int secondLaunch(const QString &socket, const QString &link)
{
    QProcess second;
    second.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--hand-over"), socket, link });
    if (!second.waitForStarted(5000 * test::buildSlowdown))
        return -1;
    if (!QTest::qWaitFor(
            [&second] { return second.state() == QProcess::NotRunning; }, 10000 * test::buildSlowdown)) {
        second.kill();
        second.waitForFinished(5000);
        return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

// This program started again with a link of its command line, as a later launch of the
// program is: it finds the running instance's socket itself. Ends with 0 when it was taken.
int secondLaunchDefault(const QString &link)
{
    QProcess second;
    second.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--launch-with"), link });
    if (!second.waitForStarted(5000 * test::buildSlowdown))
        return -1;
    if (!QTest::qWaitFor(
            [&second] { return second.state() == QProcess::NotRunning; }, 15000 * test::buildSlowdown)) {
        second.kill();
        second.waitForFinished(5000);
        return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

// What the log printed while a test listened (the log writes through Qt's messages until
// its own logger is set up).
QString s_logged;

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_logged += message + u'\n';
}

void restore(const char *name, const QByteArray &saved)
{
    if (saved.isNull())
        qunsetenv(name);
    else
        qputenv(name, saved);
}

// This program started again as "nobody", listening on `socket` in `mode`
// ("--channel-as-nobody": the program's own channel; "--raw-as-nobody": a listener that
// confirms whatever it gets). Every line it prints is what reached it.
struct ForeignListener
{
    QProcess process;

    bool start(const QString &mode, const QString &socket)
    {
        process.start(QCoreApplication::applicationFilePath(), { mode, socket });
        if (!process.waitForStarted(5000))
            return false;
        return QTest::qWaitFor([this] { return output().contains(QStringLiteral("listening\n")); }, 10000);
    }
    QString output()
    {
        m_output += QString::fromUtf8(process.readAllStandardOutput());
        return m_output;
    }
    /// Ends the process and answers everything it printed: what reached it, whatever the
    /// timing of its event loop (each line is flushed as it is handled).
    QString finish()
    {
        process.kill();
        process.waitForFinished(5000);
        return output();
    }
    ~ForeignListener()
    {
        process.kill();
        process.waitForFinished(5000);
    }

private:
    QString m_output;
};

// Drops root for the user "nobody"; false when that fails.
bool becomeNobody()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
}

int runForeignListener(const QString &mode, const QString &socket)
{
    if (!becomeNobody())
        return 3;
    QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(4); });
    auto print = [](const QByteArray &text) {
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
    };
    if (mode == QLatin1String("--channel-as-nobody")) {
        auto *channel = new AppDeepLinkingChannel(socket, qApp);
        if (!channel->listen())
            return 5;
        channel->startDelivery();
        QObject::connect(channel, &AppDeepLinkingChannel::linkReceived, qApp,
            [print](const QUrl &link) { print("link:" + link.toString().toUtf8() + '\n'); });
    } else {
        auto *server = new QLocalServer(qApp);
        server->setSocketOptions(QLocalServer::WorldAccessOption);
        if (!server->listen(socket))
            return 5;
        QObject::connect(server, &QLocalServer::newConnection, qApp, [server, print] {
            while (QLocalSocket *peer = server->nextPendingConnection()) {
                QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, print] {
                    while (peer->canReadLine()) {
                        print("got:" + peer->readLine());
                        peer->write("ok\n");
                    }
                });
            }
        });
    }
    print("listening\n");
    return QCoreApplication::exec();
}

} // namespace

struct Seen
{
    QStringList calls;
    QStringList spies;
    QStringList oauth;
    QStringList dialogs;
};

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
        // As main() sets it up: the link of the command line, then the socket, then the
        // service, which takes links only when start-up reaches it.
        m_channel = new AppDeepLinkingChannel(m_dir.filePath(QStringLiteral("links")), this);
        m_channel->setInitialLinks(AppDeepLinkingChannel::linksFromArguments(
            { QStringLiteral("app"), QStringLiteral("qvdialog:?projectId=7&dialogId=1") }));
        QVERIFY(m_channel->listen());
        appDeepLinking.setChannel(m_channel);
    }

    // A link that a second launch hands over while the program is still starting is kept
    // (its sender is told so) and reaches the service after the command line's link.
    void linkHandedOverDuringStartUpIsKept()
    {
        QCOMPARE(secondLaunch(m_channel->socketName(), QStringLiteral("tel:+380 44 765 43 21;ext=12")), 0);
        QCOMPARE(m_channel->keptCount(), 2);
        QVERIFY(!appDeepLinking.isInitialized());
        QCoro::waitFor(appDeepLinking.ensureInitialized());
        QVERIFY(appDeepLinking.isInitialized());
        QCOMPARE(m_channel->keptCount(), 0);
        // No call handler exists yet: the number waits for the telephony controller.
        QCOMPARE(appDeepLinking.getInitialNumber(), std::optional<QString>(QStringLiteral("+380447654321")));

        appDeepLinking.addVoIPHandler([this](const QString &number) { m_seen.calls << number; });
        appDeepLinking.addVoIPSpyCallHandler(
            [this](const QString &number, const QString &spyId, const std::optional<QString> &clientId) {
                m_seen.spies << number + u'|' + spyId + u'|' + clientId.value_or(QStringLiteral("<null>"));
            });
        appDeepLinking.addOauthHandler([this](const QString &code) { m_seen.oauth << code; });
        appDeepLinking.addDialogHandler([this](const QString &projectId, const QString &dialogId) {
            m_seen.dialogs << projectId + u'/' + dialogId;
        });
    }

    void init() { m_seen = {}; }

    void pathParameterRules_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("plus, digits, blanks, brackets, hyphens")
            << QStringLiteral("tel:+1 (555) 123-45-67") << QStringLiteral("+15551234567");
        QTest::newRow("encoded blanks")
            << QStringLiteral("tel:%2B7%20999%20000") << QStringLiteral("+7999000");
        QTest::newRow("plus and three digits") << QStringLiteral("tel:+123") << QStringLiteral("+123");
        QTest::newRow("plus and two digits") << QStringLiteral("tel:+12") << QString();
        QTest::newRow("callto letters") << QStringLiteral("callto:a.b") << QStringLiteral("ab");
        QTest::newRow("single letter") << QStringLiteral("callto:a") << QString();
        QTest::newRow("blanks and brackets only") << QStringLiteral("qvtel:( ) ()") << QString();
        QTest::newRow("sip login") << QStringLiteral("qvmsg:agent_101") << QStringLiteral("agent_101");
        QTest::newRow("unsupported scheme") << QStringLiteral("https:12345") << QString();
        QTest::newRow("no scheme") << QStringLiteral("12345") << QString();
        QTest::newRow("control characters dropped")
            << QStringLiteral("tel:10%0D%0A0") << QStringLiteral("100");
        QTest::newRow("extension parameter")
            << QStringLiteral("tel:+1-555-123-4567;ext=5") << QStringLiteral("+15551234567");
        QTest::newRow("extension parameter in capitals")
            << QStringLiteral("tel:+380441234567;EXT=12") << QStringLiteral("+380441234567");
        QTest::newRow("written extension")
            << QStringLiteral("tel:555 1234 ext.5") << QStringLiteral("5551234");
        QTest::newRow("written extension without a blank")
            << QStringLiteral("callto:5551234Ext.55") << QStringLiteral("5551234");
        QTest::newRow("extension in equals form")
            << QStringLiteral("qvtel:+4420794600 ext=7") << QStringLiteral("+4420794600");
        QTest::newRow("other parameters") << QStringLiteral("tel:+44 20 7946 0000;phone-context=example.com")
                                          << QStringLiteral("+442079460000");
        // A number as long as a link may carry is dialled; one longer is refused, not cut.
        QTest::newRow("longest number")
            << QStringLiteral("tel:+") + QString(31, u'7') << QStringLiteral("+") + QString(31, u'7');
        QTest::newRow("one digit too many") << QStringLiteral("tel:+") + QString(32, u'7') << QString();
        QTest::newRow("thousands of digits") << QStringLiteral("tel:+") + QString(4000, u'9') << QString();
        QTest::newRow("thousands of formatted digits")
            << QStringLiteral("callto:") + QStringLiteral("(555) 01-").repeated(600) << QString();
        QTest::newRow("ext inside a login stays")
            << QStringLiteral("callto:next.door") << QStringLiteral("nextdoor");
    }

    void pathParameterRules()
    {
        QFETCH(QString, link);
        QFETCH(QString, expected);
        const auto param = appDeepLinking.tryGetDeepLinkParamFromUri(QUrl(link));
        QCOMPARE(param.value_or(QString()), expected);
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
        QTest::newRow("spy id with CR LF")
            << QStringLiteral("qvspy:?number=100&spyId=a%0D%0AX-Evil:%201") << none << none << none << none;
        QTest::newRow("spy number with tab")
            << QStringLiteral("qvspy:?number=1%0900&spyId=abc") << none << none << none << none;
        QTest::newRow("spy client with NUL")
            << QStringLiteral("qvspy:?number=100&spyId=abc&clientId=c%001") << none << none << none << none;
        QTest::newRow("oauth code") << QStringLiteral("quorvanta-oauth://auth?code=4%2F0AX") << none << none
                                    << QStringList { QStringLiteral("4/0AX") } << none;
        QTest::newRow("oauth with path never calls") << QStringLiteral("quorvanta-oauth:12345?code=x") << none
                                                     << none << QStringList { QStringLiteral("x") } << none;
        QTest::newRow("oauth without code")
            << QStringLiteral("quorvanta-oauth://auth?state=1") << none << none << none << none;
        QTest::newRow("dialog") << QStringLiteral("qvdialog:?projectId=7&dialogId=99") << none << none << none
                                << QStringList { QStringLiteral("7/99") };
        QTest::newRow("dialog missing id")
            << QStringLiteral("qvdialog:?projectId=7") << none << none << none << none;
        // A dialogue link opens its dialogue and never dials what its path holds.
        QTest::newRow("dialog with a path never calls")
            << QStringLiteral("qvdialog:555?projectId=7&dialogId=99") << none << none << none
            << QStringList { QStringLiteral("7/99") };
        QTest::newRow("dialog with a host and a number never calls")
            << QStringLiteral("qvdialog://open/0900123456?projectId=7&dialogId=99") << none << none << none
            << QStringList { QStringLiteral("7/99") };
        QTest::newRow("dialog with a premium number never calls")
            << QStringLiteral("qvdialog:+19005550123?projectId=7&dialogId=99") << none << none << none
            << QStringList { QStringLiteral("7/99") };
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
        QCOMPARE(appDeepLinking.getInitialNumber(), std::nullopt);
    }

    void failingHandlerDoesNotStopTheOthers()
    {
        const auto id
            = appDeepLinking.addOauthHandler([](const QString &) { throw std::runtime_error("boom"); });
        const auto second
            = appDeepLinking.addOauthHandler([this](const QString &code) { m_seen.oauth << code + u'!'; });
        appDeepLinking.dispatch(QUrl(QStringLiteral("quorvanta-oauth://auth?code=z")));
        QCOMPARE(m_seen.oauth, QStringList({ QStringLiteral("z"), QStringLiteral("z!") }));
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
        QCOMPARE(AppDeepLinkingChannel::linksFromArguments(args),
            QStringList({ QStringLiteral("TEL:100"), QStringLiteral("qvspy:?number=1&spyId=2") }));
    }

    void secondProcessHandsTheLinkOver()
    {
        QCOMPARE(secondLaunch(m_channel->socketName(), QStringLiteral("tel:+44 20 7946 0000;ext=31")), 0);
        QCOMPARE(m_seen.calls, QStringList { QStringLiteral("+442079460000") });
        // A second listener on the same socket refuses: that instance hands over and exits.
        AppDeepLinkingChannel other(m_channel->socketName());
        QVERIFY(!other.listen());
    }

    // Without XDG_RUNTIME_DIR the socket lives in a folder of the user's own in the
    // temporary folder, closed to everyone else; a runtime folder that others can enter is
    // not used.
    void socketFolderIsPrivate()
    {
        QTemporaryDir tmp;
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedTmp = qgetenv("TMPDIR");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        const QString folder = tmp.filePath(QStringLiteral("quorvanta-telvano-%1").arg(::geteuid()));
        const QString expected
            = QDir(folder).filePath(QStringLiteral("quorvanta-telvano-%1.links").arg(::geteuid()));

        QCOMPARE(AppDeepLinkingChannel::defaultSocketName(), expected);
        struct stat info
        { };
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_uid, ::geteuid());
        QCOMPARE(info.st_mode & 0777, 0700u);
        // Opened up by someone: closed again.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        QCOMPARE(AppDeepLinkingChannel::defaultSocketName(), expected);
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0700u);

        const QString runtime = tmp.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        QCOMPARE(AppDeepLinkingChannel::defaultSocketName(),
            QDir(runtime).filePath(QStringLiteral("quorvanta-telvano-%1.links").arg(::geteuid())));
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0755) == 0);
        QCOMPARE(AppDeepLinkingChannel::defaultSocketName(), expected);

        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        if (savedTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTmp);
    }

    // The folder in the temporary folder cannot be had (another user made it first and
    // listens in it, or something else stands there): the program uses a private folder in
    // the user's cache folder instead and says so in the log. A later launch finds it the
    // same way and hands its link over; whatever listens in the taken folder gets nothing.
    void aTakenFolderFallsBackToOneOfItsOwn_data()
    {
        QTest::addColumn<QString>("taken");
        QTest::newRow("another user's folder") << QStringLiteral("other user");
        QTest::newRow("a link to elsewhere") << QStringLiteral("link");
        QTest::newRow("a plain file") << QStringLiteral("file");
    }

    void aTakenFolderFallsBackToOneOfItsOwn()
    {
        QFETCH(QString, taken);
        if (taken == QLatin1String("other user") && ::geteuid() != 0)
            QSKIP("needs root to make a folder of another user");
        QTemporaryDir tmp;
        QVERIFY(::chmod(QFile::encodeName(tmp.path()).constData(), 01777) == 0);
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedTmp = qgetenv("TMPDIR");
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        const QString cache = tmp.filePath(QStringLiteral("home-cache"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        const QString fileName = QStringLiteral("quorvanta-telvano-%1.links").arg(::geteuid());
        const QString folder = tmp.filePath(QStringLiteral("quorvanta-telvano-%1").arg(::geteuid()));
        const QString elsewhere = tmp.filePath(QStringLiteral("elsewhere"));
        ForeignListener intruder;
        if (taken == QLatin1String("other user")) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chown(QFile::encodeName(folder).constData(), nobody, nobody) == 0);
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
            QVERIFY(intruder.start(QStringLiteral("--raw-as-nobody"), QDir(folder).filePath(fileName)));
        } else if (taken == QLatin1String("link")) {
            QVERIFY(QDir().mkpath(elsewhere));
            QVERIFY(QFile::link(elsewhere, folder));
        } else {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        s_logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
        const QString expected = QDir(cache + QStringLiteral("/quorvanta-telvano")).filePath(fileName);
        QCOMPARE(AppDeepLinkingChannel::defaultSocketName(), expected);
        qInstallMessageHandler(previous);
        QVERIFY2(
            s_logged.contains(QStringLiteral("links are handed over through ") + QFileInfo(expected).path()),
            qPrintable(s_logged));
        struct stat info
        { };
        QCOMPARE(::lstat(QFile::encodeName(QFileInfo(expected).path()).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_uid, ::geteuid());
        QCOMPARE(info.st_mode & 0777, 0700u);

        // The program listens there, and a later launch hands its link over.
        AppDeepLinkingChannel channel(AppDeepLinkingChannel::defaultSocketName());
        QVERIFY(channel.listen());
        channel.startDelivery();
        QStringList received;
        connect(&channel, &AppDeepLinkingChannel::linkReceived, this,
            [&received](const QUrl &link) { received << link.toString(); });
        QCOMPARE(secondLaunchDefault(QStringLiteral("quorvanta-oauth://auth?code=secret")), 0);
        QCOMPARE(received, QStringList { QStringLiteral("quorvanta-oauth://auth?code=secret") });
        if (taken == QLatin1String("other user")) {
            QTest::qWait(200);
            QVERIFY(!intruder.output().contains(QStringLiteral("got:")));
        } else if (taken == QLatin1String("link")) {
            QVERIFY(QDir(elsewhere).isEmpty());
        }

        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        restore("TMPDIR", savedTmp);
        restore("XDG_CACHE_HOME", savedCache);
    }

    // Whatever answers on a socket must be a process of the same user before a link passes,
    // in both directions.
    void peersOfAnotherUserAreRefused()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to run a process of another user");
        QTemporaryDir shared;
        QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 0777) == 0);

        // A listener of another user that confirms everything gets nothing from a sender.
        ForeignListener listener;
        const QString listenerSocket = shared.filePath(QStringLiteral("listener"));
        QVERIFY(listener.start(QStringLiteral("--raw-as-nobody"), listenerSocket));
        QVERIFY(!AppDeepLinkingChannel::handOver(
            listenerSocket, { QStringLiteral("quorvanta-oauth://auth?code=secret") }, 2000));
        const QString heard = listener.finish();
        QVERIFY2(!heard.contains(QStringLiteral("got:")), qPrintable(heard));

        // The program's channel run by another user takes nothing from this one.
        ForeignListener channel;
        const QString channelSocket = shared.filePath(QStringLiteral("channel"));
        QVERIFY(channel.start(QStringLiteral("--channel-as-nobody"), channelSocket));
        QLocalSocket sender;
        sender.connectToServer(channelSocket);
        QVERIFY(sender.waitForConnected(5000));
        // The channel drops the connection as soon as it sees who is calling: before the line
        // is written or after, as the two processes happen to run. Either way nothing is taken.
        sender.write("tel:+100200300\n");
        sender.waitForBytesWritten(5000);
        QTRY_COMPARE_WITH_TIMEOUT(sender.state(), QLocalSocket::UnconnectedState, 5000);
        QVERIFY(!sender.readAll().contains("ok"));
        const QString taken = channel.finish();
        QVERIFY2(!taken.contains(QStringLiteral("link:")), qPrintable(taken));
    }

    void desktopEntryRegistersEveryScheme()
    {
        QFile entry(QStringLiteral(QV_SOURCE_DIR "/packaging/quorvanta-telvano.desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        QVERIFY(text.contains(QStringLiteral("\nExec=quorvanta-telvano %u\n")));
        for (const char *scheme :
            { "tel", "callto", "qvtel", "qvmsg", "qvspy", "qvdialog", "quorvanta-oauth" }) {
            QVERIFY2(
                text.contains(QStringLiteral("x-scheme-handler/%1;").arg(QLatin1String(scheme))), scheme);
            QVERIFY(AppDeepLinking::isAcceptedScheme(QLatin1String(scheme)));
        }
    }

    void handOverWithoutListenerFails()
    {
        QVERIFY(!AppDeepLinkingChannel::handOver(
            m_dir.filePath(QStringLiteral("nobody")), { QStringLiteral("tel:1") }, 500));
    }
};

} // namespace qv

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--hand-over"))
        return qv::AppDeepLinkingChannel::handOver(args[2], { args[3] }) ? 0 : 1;
    if (args.size() == 3 && args[1] == QLatin1String("--launch-with"))
        return qv::AppDeepLinkingChannel::handOverToRunningInstance({ args[0], args[2] }) ? 0 : 1;
    if (args.size() == 3 && args[1].endsWith(QLatin1String("-as-nobody")))
        return qv::runForeignListener(args[1], args[2]);
    qv::TstDesktopDeepLinking test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deep_linking.moc"
