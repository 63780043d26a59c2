// The application program itself, headless, against the local service: SIGTERM, SIGINT and
// SIGHUP end it through its own quit path, on the sign-in page and signed in on the main page
// (which asks the agent before a close of the window, and must not ask whoever sent a
// signal): the program says which signal came, the main page ends its calls and closes as a
// confirmed close does, the event loop ends and the program exits with 0, well before the
// bounded wait runs out.
//
// The program's service address is built in (127.0.0.1:47443): the test runs in a network of
// its own, where that port is free whoever else runs tests on the machine. The signed-in
// rows sign the demo agent in beforehand, into the store the program opens (its
// application-data folder under the test's XDG_DATA_HOME, its key in the test's keyring).
#include "support/local_service_fixture.h"
#include "support/private_network.h"
#include "support/program_home.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int kWaitMs = 60000;
constexpr quint16 kServicePort = 47443; // built into the program (config/env.local)

} // namespace

class TstTerminationSignals : public QObject
{
    Q_OBJECT

private:
    ProgramHome m_home;
    LocalServiceFixture m_service;

    /// Waits (bounded) until the program has written `line`, reading what it writes meanwhile.
    static bool waitForLine(QProcess &program, QString &output, const QString &line, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (
            !output.contains(line) && timer.elapsed() < timeoutMs && program.state() == QProcess::Running) {
            program.waitForReadyRead(200);
            output += QString::fromUtf8(program.readAll());
        }
        return output.contains(line);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!privateNetworkError().isEmpty())
            QSKIP(qPrintable(QStringLiteral("no network of its own: ") + privateNetworkError()));
        QString error;
        QVERIFY2(m_home.start(&error), qPrintable(error));
        m_service.setPort(kServicePort);
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        QVERIFY2(m_home.trust({ m_service.certificateFile() }, &error), qPrintable(error));
    }

    void cleanupTestCase() { m_service.stop(); }

    void aSignalQuitsThroughTheQuitPath_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("SIGTERM on the sign-in page") << int(SIGTERM) << false;
        QTest::newRow("SIGINT on the sign-in page") << int(SIGINT) << false;
        QTest::newRow("SIGTERM on the main page") << int(SIGTERM) << true;
        QTest::newRow("SIGINT on the main page") << int(SIGINT) << true;
        QTest::newRow("SIGHUP on the main page") << int(SIGHUP) << true;
    }

    void aSignalQuitsThroughTheQuitPath()
    {
        QFETCH(int, number);
        QFETCH(bool, signedIn);
        const QProcessEnvironment environment = m_home.freshHome();
        if (signedIn) {
            QString error;
            QVERIFY2(ProgramHome::signInDemoAgent(&error), qPrintable(error));
        }

        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(environment.value(QStringLiteral("HOME")));
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(QV_APP_PATH), {});
        QVERIFY(program.waitForStarted(10000));
        QString output;
        const QString page
            = signedIn ? QStringLiteral("replaceAll: /core") : QStringLiteral("replaceAll: /login");
        const bool shown = waitForLine(program, output, page, kWaitMs);
        // The page's controllers are up a moment after the route is replaced.
        if (shown)
            waitForLine(program, output, QStringLiteral("no such line"), 1500);
        if (!shown)
            program.kill();
        QVERIFY2(shown, qPrintable(output.right(4000)));

        QVERIFY(::kill(pid_t(program.processId()), number) == 0);
        const bool ended = program.waitForFinished(30000);
        output += QString::fromUtf8(program.readAll());
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        QVERIFY2(ended, qPrintable(output.right(4000)));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, qPrintable(output.right(4000)));
        QVERIFY2(output.contains(QStringLiteral("termination signal %1").arg(number)),
            qPrintable(output.right(4000)));
        if (signedIn) {
            QVERIFY2(output.contains(QStringLiteral("quitting on a termination signal")),
                qPrintable(output.right(4000)));
            QVERIFY2(
                output.contains(QStringLiteral("closing the application: confirmed and no call is left")),
                qPrintable(output.right(4000)));
            // Nobody was asked.
            QVERIFY2(
                !output.contains(QStringLiteral("push: CloseAppDialog")), qPrintable(output.right(4000)));
        }
        QVERIFY2(output.contains(QStringLiteral("terminateApplication")), qPrintable(output.right(4000)));
        QVERIFY2(
            output.contains(QStringLiteral("the event loop ended: code 0")), qPrintable(output.right(4000)));
    }
};

QV_PRIVATE_NETWORK_TEST_MAIN(TstTerminationSignals)

#include "tst_termination_signals.moc"
