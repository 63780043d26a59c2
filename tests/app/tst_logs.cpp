/*
 * Takes the global logger through one whole life and checks each stage: unused, initialised at the
 * level none, writing to a file, and disposed. Qt Test runs the private slots in the order of
 * their declaration, and most of them build on the state the one before left behind, so moving a
 * slot can break its neighbours. Every path leads into a temporary home folder. The checks read
 * lines back from the log file and the captured console, and collect reported errors in a list.
 * Both writer timers are set to an hour, so a line reaches the file only when a test causes it,
 * except in the test of the flush timer.
 */
#include "app/app_debug.h"
#include "app/app_logs.h"
#include "app/log_areas.h"
#include "models/settings/settings.h"
#include "services/helpers/log_sink.h"
#include "support/foundation_await.h"

#include "support/console_capture.h"
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QTest>

#include <cstdio>

using namespace std::chrono_literals;
using qv::test::awaitTask;

namespace qv {

/// Receives the links that QDesktopServices would hand to the desktop.
class LinkCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    // Called by its name, which shareLogsOpensFolder passes as text: it has to stay a slot called
    // "handle" that takes one QUrl.
    void handle(const QUrl &url) { urls.append(url); }
};

class TstFoundationLogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    // Before the logger exists, then with the silent logger of the level none.
    void withoutLoggerErrorsAreReported();
    void deleteLogsWithoutFolderFails();
    void levelNoneWritesNothing();
    void areaTurnedOnSpeaksAtLevelNone();
    void areasFollowTheSourceFolders_data();
    void areasFollowTheSourceFolders();

    // With file logging on.
    void enableCreatesFolderAndFile();
    void lineFormat();
    void recordLinesGoThroughTheLogger();
    void reporterNames();
    void warningWritesBufferedLinesAtOnce();
    void bufferLimitWritesAll();
    void flushTimerWritesDebugLines();
    void secretsNeverReachTheFile_data();
    void secretsNeverReachTheFile();
    void rotationAtSizeLimit();
    void enableTwiceKeepsOneWriter();
    void deleteLogsStartsFreshFile();
    void deleteLogsIfExistsWhileWriting();
    void shareLogsOpensFolder();
    void disposeForgetsFolder();

    void labels();
    void rotatedFileName();

private:
    QString readLog() const;
    QString readConsole() const;

    // Stands in for the user's home, so the tests write and delete logs only below it. The folder
    // goes when the test object does, after cleanupTestCase has disposed the logger.
    QTemporaryDir m_home;
    test::ConsoleCapture m_console;
    // Texts the error reporter received; the LogError that comes with each is dropped. Tests clear
    // the list before they count.
    QList<QString> m_reported;
};

void TstFoundationLogs::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Both variables are needed before anything asks for the Documents folder: Qt reads
    // user-dirs.dirs from the configuration folder, and the real user's file could point somewhere
    // outside the temporary home.
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/.config")).toUtf8());
    // A failure here makes Qt Test skip all the tests, so none of them can touch the logs in a
    // real Documents folder.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        m_home.path() + QStringLiteral("/Documents"));
    QVERIFY(m_console.start());
    // Long timers: each test decides when lines are written.
    LogWriter::Options options;
    options.flushInterval = 3600s;
    options.sizeCheckInterval = 3600s;
    // Set while no writer runs. A test that needs other options disposes the logger first and
    // enables it again afterwards.
    log.setWriterOptions(options);
    AppLogs::setErrorReporter(
        [this](const QString &message, const LogError &) { m_reported.append(message); });
}

void TstFoundationLogs::cleanupTestCase()
{
    // In a full run disposeForgetsFolder has already disposed the logger, so this must also work a
    // second time; it does the real closing when only selected tests are run.
    awaitTask(log.dispose());
    // The reporter captured this object and must not outlive it.
    AppLogs::setErrorReporter({});
    m_console.stop();
}

// Sees only what has reached the disk, so callers flush or wait for output first. A file that
// cannot be opened reads as an empty string, just like an empty file.
QString TstFoundationLogs::readLog() const
{
    QFile file(log.logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString TstFoundationLogs::readConsole() const
{
    return m_console.read();
}

// With no logger set up, an error goes to the reporter even at the level none, already masked. A
// warning goes there only if it carries a LogError and the debug level is above none.
void TstFoundationLogs::withoutLoggerErrorsAreReported()
{
    // Holds only while no earlier slot has enabled logging.
    QVERIFY(!log.isWriting());
    m_reported.clear();
    log.d("bootstrap", QStringLiteral("init"));
    log.w("bootstrap", QStringLiteral("warned"), LogError(QStringLiteral("oops"))); // level none
    log.e("bootstrap", QStringLiteral("failed password=hunter2"), LogError(QStringLiteral("boom")));
    QCOMPARE(m_reported, QList<QString> { QStringLiteral("bootstrap:failed password=***") });
    appDebug.setDebugMode(DebugLevel::user);
    log.w("bootstrap", QStringLiteral("warned"), LogError(QStringLiteral("oops")));
    log.w("bootstrap", QStringLiteral("no error"));
    // Back to none, because levelNoneWritesNothing expects to start from that level.
    appDebug.setDebugMode(DebugLevel::none);
    // One error from the level none plus the warning with a LogError at the level user; the
    // warning without one adds nothing.
    QCOMPARE(m_reported.size(), 2);
    QCOMPARE(readConsole(), QString());
}

// Before initialisation there is no log folder, so both tasks fail. awaitTask passes the exception
// of the task on to the caller, which lets the test catch it here.
void TstFoundationLogs::deleteLogsWithoutFolderFails()
{
    try {
        awaitTask(log.deleteLogs());
        QFAIL("deleteLogs did not fail");
    } catch (const std::runtime_error &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("No log file found"));
    }
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(log.shareLogs()));
}

// Initialising at the level none gives a logger that is ready but has no writer. It also ends the
// reporting seen in withoutLoggerErrorsAreReported: the same kind of error call now reaches
// neither the console nor the reporter.
void TstFoundationLogs::levelNoneWritesNothing()
{
    QCOMPARE(appDebug.debugLevel(), DebugLevel::none);
    awaitTask(log.ensureInitialized());
    QVERIFY(log.isInitialized());
    QVERIFY(!log.isWriting());
    m_reported.clear();
    log.d("x", QStringLiteral("debug"));
    log.i("x", QStringLiteral("info"));
    log.w("x", QStringLiteral("warning"), LogError(QStringLiteral("w")));
    log.e("x", QStringLiteral("error"), LogError(QStringLiteral("e")));
    log.flush();
    QCOMPARE(readConsole(), QString());
    QVERIFY(m_reported.isEmpty());
    QVERIFY(log.logFolderPath().isEmpty());
    // The folder is created by enabling file logging, not by initialising.
    QVERIFY(!QDir(m_home.path() + QStringLiteral("/Documents/QEVlogs")).exists());
}

namespace {
// Global because a Qt message handler is a plain function pointer and cannot capture a test
// object.
QStringList g_devLines;
void catchDevLine(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // Puts the category first, so a line reads like "qv.main [D] TIME: ..." and the test can check
    // which area spoke.
    g_devLines << QString::fromLatin1(context.category) + u' ' + message;
}
} // namespace

// At the level none an area the user turns on with Qt's logging rules speaks on the console;
// the others stay silent, and its lines are masked like every other.
void TstFoundationLogs::areaTurnedOnSpeaksAtLevelNone()
{
    QVERIFY(log.isInitialized() && !log.isWriting());
    g_devLines.clear();
    // While this handler is installed the lines go to the list instead of the console, which is
    // why the captured console is still empty at the end.
    const QtMessageHandler previous = qInstallMessageHandler(catchDevLine);
    log.d("x", QStringLiteral("silent"));
    QLoggingCategory::setFilterRules(QStringLiteral("qv.main.debug=true")); // this file's area
    log.d("x", QStringLiteral("heard password=hunter2"));
    // Each call replaces the whole set of rules. Turning on qv.sip alone therefore silences
    // qv.main again.
    QLoggingCategory::setFilterRules(QStringLiteral("qv.sip.debug=true"));
    log.d("x", QStringLiteral("silent again"));
    // Rules and handler are put back before the first comparison, since a failed one returns at
    // once. areasFollowTheSourceFolders also needs every area to be off again.
    QLoggingCategory::setFilterRules({});
    qInstallMessageHandler(previous);
    // Three lines were logged, and only the second fell in the time when qv.main was on.
    QCOMPARE(g_devLines.size(), 1);
    QVERIFY2(
        g_devLines.first().startsWith(QStringLiteral("qv.main [D] TIME: ")), qPrintable(g_devLines.first()));
    QVERIFY(g_devLines.first().endsWith(QStringLiteral("x:heard password=***")));
    QCOMPARE(readConsole(), QString());
}

void TstFoundationLogs::areasFollowTheSourceFolders_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("category");
    QTest::newRow("sip") << QByteArray("/work/x/src/sip/sip_call_impl.cpp") << "qv.sip";
    QTest::newRow("relative") << QByteArray("../src/data_providers/api_data_providers/a.cpp")
                              << "qv.data_providers";
    QTest::newRow("header of a feature") << QByteArray("../src/bloc/voip/voip_bloc.h") << "qv.bloc";
    QTest::newRow("top of src") << QByteArray("/work/x/src/main.cpp") << "qv.main";
    QTest::newRow("outside src") << QByteArray("/work/x/tests/app/tst.cpp") << "qv.main";
}

void TstFoundationLogs::areasFollowTheSourceFolders()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, category);
    // The key is the text's address, as source_location gives it: keep the text alive.
    static std::vector<QByteArray> files;
    // Static, so the texts outlive the single row. When the vector grows it moves the QByteArray
    // objects but not their characters, so addresses used for earlier rows stay valid.
    files.push_back(file);
    QCOMPARE(QString::fromLatin1(logCategoryOfFile(files.back().constData()).categoryName()), category);
    QVERIFY(!logCategoryOfFile(files.back().constData()).isDebugEnabled()); // off unless turned on
}

// Switches on the file writer that the following tests share until disposeForgetsFolder. It works
// on a logger that was already initialised at the level none.
void TstFoundationLogs::enableCreatesFolderAndFile()
{
    awaitTask(log.enableDebugLogging());
    QVERIFY(log.isWriting());
    QCOMPARE(log.logFolderPath(), m_home.path() + QStringLiteral("/Documents/QEVlogs"));
    log.flush();
    QVERIFY(QFile::exists(log.logFolderPath() + QStringLiteral("/appLogs-latest.log")));
    QCOMPARE(log.logFilePath(), log.logFolderPath() + QStringLiteral("/appLogs-latest.log"));
}

// An error line has a coloured label and ends with two blanks, "ERROR:" and the error's text; a
// debug line has neither colour nor ending. Only the last two lines are compared, so what earlier
// tests wrote does not matter.
void TstFoundationLogs::lineFormat()
{
    log.e("network", QStringLiteral("request failed"),
        LogError(QStringLiteral("timeout"), QStringLiteral("#0 frame")));
    log.d("network", QStringLiteral("plain"));
    log.flush();
    const QStringList lines = readLog().split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 2);
    static const QRegularExpression error(QStringLiteral(
        R"(^\x1b\[38;5;196m\[E\]\x1b\[0m TIME: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} network:request failed  ERROR: timeout$)"));
    QVERIFY2(error.match(lines.at(lines.size() - 2)).hasMatch(), qPrintable(lines.at(lines.size() - 2)));
    static const QRegularExpression debug(QStringLiteral(R"(^\[D\] TIME: \S+ network:plain$)"));
    QVERIFY2(debug.match(lines.last()).hasMatch(), qPrintable(lines.last()));
    // The stack text of a LogError stays out of the file.
    QVERIFY(!readLog().contains(QStringLiteral("#0 frame")));
    QVERIFY(readConsole().contains(QStringLiteral("network:request failed  ERROR: timeout")));
}

// Records and helpers sit below the logger and write through its sink; their lines read and
// are masked as the logger's own, error lines included.
void TstFoundationLogs::recordLinesGoThroughTheLogger()
{
    QVERIFY(log.isWriting());
    QCOMPARE(Settings::fromBase64(QStringLiteral("bm90IGpzb24=")), Settings::defaultState()); // "not json"
    LogSink::w("UriHelper", QStringLiteral("refused password=hunter2"));
    log.flush();
    const QString text = readLog();
    // The line gives the reason for the failure, while the call itself answers with the default
    // settings.
    QVERIFY2(text.contains(QStringLiteral("Settings:fromBase64  ERROR: the decoded text is not JSON")),
        qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("UriHelper:refused password=***")));
    QVERIFY(!text.contains(QStringLiteral("hunter2")));
}

// A text reporter is used as it stands. An object is named by its class without the namespace,
// followed by @ and a number that tells instances apart.
void TstFoundationLogs::reporterNames()
{
    QCOMPARE(AppLogs::formatMessage("bootstrap", QStringLiteral("init")), QStringLiteral("bootstrap:init"));
    const QString withHash = AppLogs::formatMessage(this, QStringLiteral("x"));
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^TstFoundationLogs@\d+:x$)")).match(withHash).hasMatch(),
        qPrintable(withHash));
    QCOMPARE(AppLogs::formatMessage(this, QStringLiteral("x")), withHash); // stable for the object
}

void TstFoundationLogs::warningWritesBufferedLinesAtOnce()
{
    log.flush();
    // Counted in characters of the decoded text, not bytes, so that mid(before) below cuts exactly
    // at the first new line.
    const qsizetype before = readLog().size();
    log.d("buf", QStringLiteral("one"));
    log.d("buf", QStringLiteral("two"));
    log.d("buf", QStringLiteral("three"));
    // Unlike flush, this only waits for output already under way and leaves the buffer alone, so
    // the unchanged size proves that debug lines are held back.
    log.waitForOutput();
    QCOMPARE(readLog().size(), before); // still buffered
    log.w("buf", QStringLiteral("four"));
    log.waitForOutput();
    const QStringList lines = readLog().mid(before).split(u'\n', Qt::SkipEmptyParts);
    // Three buffered lines and the warning, in the order they were logged: the warning must not
    // overtake the lines that explain it.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(0).endsWith(QStringLiteral("buf:one")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral("buf:two")));
    QVERIFY(lines.at(2).endsWith(QStringLiteral("buf:three")));
    QVERIFY(lines.at(3).endsWith(QStringLiteral("buf:four")));
}

void TstFoundationLogs::bufferLimitWritesAll()
{
    // Empties the buffer so that the count below starts at zero.
    log.flush();
    const qsizetype before = readLog().size();
    for (int n = 1; n <= 1000; ++n)
        log.d("many", QString::number(n));
    log.waitForOutput();
    // A thousand lines still fit in the buffer; the next one exceeds the limit and sends all 1001
    // out together.
    QCOMPARE(readLog().size(), before);
    log.d("many", QStringLiteral("1001"));
    log.waitForOutput();
    const QStringList lines = readLog().mid(before).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1001);
    QVERIFY(lines.last().endsWith(QStringLiteral("many:1001")));
}

void TstFoundationLogs::flushTimerWritesDebugLines()
{
    // The logger is disposed before the options change, so that enabling it again starts a writer
    // with the short interval.
    awaitTask(log.dispose());
    LogWriter::Options options;
    options.flushInterval = 100ms;
    options.sizeCheckInterval = 3600s;
    log.setWriterOptions(options);
    awaitTask(log.enableDebugLogging());
    log.d("timer", QStringLiteral("by the clock"));
    // Nothing here flushes and a debug line does not write by itself, so only the 100 ms timer can
    // bring it to the file.
    QTRY_VERIFY_WITH_TIMEOUT(readLog().contains(QStringLiteral("timer:by the clock")), 5000);
    awaitTask(log.dispose());
    // Back to the hour, or the timer could write lines on its own in the tests that follow.
    options.flushInterval = 3600s;
    log.setWriterOptions(options);
    awaitTask(log.enableDebugLogging());
}

// Each secret has to occur word for word in its message; otherwise the row would pass without any
// masking.
void TstFoundationLogs::secretsNeverReachTheFile_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("secret");
    QTest::newRow("json") << QStringLiteral(R"({"login":"bob","password":"S3cretA1"})")
                          << QStringLiteral("S3cretA1");
    QTest::newRow("json spaced") << QStringLiteral(R"({"apiToken" : "tok-778899"})")
                                 << QStringLiteral("tok-778899");
    // The value contains an escaped quote. Masking that stopped at the first quote character would
    // leave cdSECRET readable.
    QTest::newRow("json escaped quote")
        << QStringLiteral(R"({"password":"ab\"cdSECRET"})") << QStringLiteral("cdSECRET");
    // JSON inside a JSON string: the quotes around key and value carry backslashes and must still
    // be recognised.
    QTest::newRow("nested json text")
        << QStringLiteral(R"({"body":"{\"apikey\":\"nestedKEY42\"}"})") << QStringLiteral("nestedKEY42");
    QTest::newRow("query") << QStringLiteral("GET /x?apikey=qk-5566&page=2") << QStringLiteral("qk-5566");
    QTest::newRow("header bearer") << QStringLiteral("Authorization: Bearer eyJhbGciOi.zzTOKEN")
                                   << QStringLiteral("eyJhbGciOi.zzTOKEN");
    QTest::newRow("header auth-key") << QStringLiteral("auth-key: ak-998877") << QStringLiteral("ak-998877");
    QTest::newRow("upper case") << QStringLiteral("PASSWORD=UpperPw1") << QStringLiteral("UpperPw1");
    QTest::newRow("single quoted") << QStringLiteral("{'password': 'sq pass 1'}")
                                   << QStringLiteral("sq pass 1");
    QTest::newRow("camel prefixed") << QStringLiteral(R"({"sipPassword":"sipPw55"})")
                                    << QStringLiteral("sipPw55");
    QTest::newRow("header list") << QStringLiteral(R"(("Authorization", "Basic dXNlcjpwYXNz"))")
                                 << QStringLiteral("dXNlcjpwYXNz");
}

// The message is logged once as the text of a line and once as the text of an error, because both
// parts end up in the file and on the console.
void TstFoundationLogs::secretsNeverReachTheFile()
{
    QFETCH(QString, message);
    QFETCH(QString, secret);
    log.d("api", message);
    log.e("api", QStringLiteral("failed"), LogError(message));
    log.flush();
    QVERIFY2(!readLog().contains(secret), qPrintable(readLog().right(300)));
    QVERIFY(!readConsole().contains(secret));
    QVERIFY(!AppLogs::maskSecrets(message).contains(secret));
}

// Rotation starts only above 25,600,000 bytes, and afterwards just the newest rotated file is left
// beside the current one.
void TstFoundationLogs::rotationAtSizeLimit()
{
    log.flush();
    const QString folder = log.logFolderPath();
    const QString current = log.logFilePath();
    // Two rotated files from earlier runs.
    const QDateTime old = QDateTime::currentDateTime().addDays(-2);
    for (int n = 0; n < 2; ++n) {
        QFile rotated(folder + u'/' + LogWriter::rotatedFileName(old.addSecs(n)));
        QVERIFY(rotated.open(QIODevice::WriteOnly));
        rotated.write("old\n");
        // Name and modification time both say two days ago, so these files count as the oldest by
        // either measure.
        rotated.setFileTime(old.addSecs(n), QFileDevice::FileModificationTime);
        rotated.close();
    }
    // Growing the file with resize reaches the limit without logging 25 MB of lines.
    QVERIFY(QFile::resize(current, 25'600'000));
    log.checkLogSize();
    QCOMPARE(QFileInfo(current).size(), qint64(25'600'000)); // exactly the limit: kept
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);

    QVERIFY(QFile::resize(current, 25'600'001));
    log.checkLogSize();
    const QStringList files = QDir(folder).entryList(QDir::Files);
    // The two old files, the one just rotated and the new current file would make four; the two
    // old ones have been removed.
    QCOMPARE(files.size(), 2);
    QVERIFY(files.contains(QStringLiteral("appLogs-latest.log")));
    QCOMPARE(QFileInfo(current).size(), qint64(0));
    QString rotatedName;
    for (const QString &name : files) {
        if (name != QLatin1String("appLogs-latest.log"))
            rotatedName = name;
    }
    QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d-\d{3}\.log$)"))
                .match(rotatedName)
                .hasMatch());
    // The full size shows that the old content was moved whole, not cut.
    QCOMPARE(QFileInfo(folder + u'/' + rotatedName).size(), qint64(25'600'001));
    // The new current file takes the next lines.
    log.w("after", QStringLiteral("rotation"));
    log.waitForOutput();
    QVERIFY(readLog().contains(QStringLiteral("after:rotation")));
    QFile::remove(folder + u'/' + rotatedName);
}

// A second writer on the same file would put every line there twice, hence the exact count of one.
void TstFoundationLogs::enableTwiceKeepsOneWriter()
{
    awaitTask(log.enableDebugLogging());
    log.w("twice", QStringLiteral("single line"));
    log.flush();
    QCOMPARE(readLog().count(QStringLiteral("twice:single line")), 1);
}

// Deleting does not stop the logging: the logger goes on in a new file under the path it reports.
void TstFoundationLogs::deleteLogsStartsFreshFile()
{
    log.w("before", QStringLiteral("delete"));
    log.flush();
    QVERIFY(readLog().contains(QStringLiteral("before:delete")));
    awaitTask(log.deleteLogs());
    QVERIFY(log.isWriting());
    log.w("after", QStringLiteral("delete"));
    log.flush();
    const QString text = readLog();
    QVERIFY(!text.contains(QStringLiteral("before:delete")));
    QVERIFY(text.contains(QStringLiteral("after:delete")));
}

void TstFoundationLogs::deleteLogsIfExistsWhileWriting()
{
    // Remembered before the call, to check that logging carries on in the same folder.
    const QString folder = log.logFolderPath();
    awaitTask(log.deleteLogsIfExists());
    log.flush();
    log.w("still", QStringLiteral("writing"));
    log.flush();
    QVERIFY(QDir(folder).exists());
    QVERIFY(readLog().contains(QStringLiteral("still:writing")));
}

void TstFoundationLogs::shareLogsOpensFolder()
{
    LinkCatcher catcher;
    // Takes over file links for the whole process, so no file manager opens during the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "handle");
    awaitTask(log.shareLogs());
    // Unset before the comparison: a failed one returns and destroys the catcher while Qt would
    // still hold it as the handler.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.urls, QList<QUrl> { QUrl::fromLocalFile(log.logFolderPath()) });
}

// Ends the writer's life, so tests that need the file belong before this one. The two after it
// call static functions only.
void TstFoundationLogs::disposeForgetsFolder()
{
    awaitTask(log.dispose());
    QVERIFY(log.logFolderPath().isEmpty());
    QVERIFY(!log.isWriting());
    QVERIFY(!log.isInitialized());
}

// Only the debug label is without colour codes. Time fields are padded to a fixed width: 42
// milliseconds become .042 and the month 3 becomes 03.
void TstFoundationLogs::labels()
{
    QCOMPARE(AppLogs::levelLabel(LogLevel::debug), QStringLiteral("[D]"));
    QCOMPARE(AppLogs::levelLabel(LogLevel::info), QStringLiteral("\x1b[38;5;12m[I]\x1b[0m"));
    QCOMPARE(AppLogs::levelLabel(LogLevel::warning), QStringLiteral("\x1b[38;5;208m[W]\x1b[0m"));
    QCOMPARE(AppLogs::levelLabel(LogLevel::error), QStringLiteral("\x1b[38;5;196m[E]\x1b[0m"));
    QCOMPARE(AppLogs::levelLabel(LogLevel::trace), QStringLiteral("\x1b[38;5;244m[T]\x1b[0m"));
    QCOMPARE(AppLogs::levelLabel(LogLevel::fatal), QStringLiteral("\x1b[38;5;199m[FATAL]\x1b[0m"));
    const QDateTime time(QDate(2025, 3, 7), QTime(14, 5, 9, 42));
    QCOMPARE(AppLogs::formatLine(LogLevel::debug, time, QStringLiteral("a:b")),
        QStringLiteral("[D] TIME: 2025-03-07T14:05:09.042 a:b"));
}

void TstFoundationLogs::rotatedFileName()
{
    const QDateTime time(QDate(2025, 3, 7), QTime(14, 5, 9, 42));
    // Hyphens replace the T, the colons and the dot of the line format. With every field at a
    // fixed width, the names sort in the order of time.
    QCOMPARE(LogWriter::rotatedFileName(time), QStringLiteral("2025-03-07-14-05-09-042.log"));
}

} // namespace qv

// Creates the application object before the first slot runs.
QTEST_MAIN(qv::TstFoundationLogs)
#include "tst_logs.moc"
