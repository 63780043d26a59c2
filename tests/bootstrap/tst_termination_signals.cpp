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
#include "bloc/provider/app_context.h"
#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/key_protector.h"
#include "repositories/authentication_repository.h"
#include "repositories/repository_assembly.h"
#include "support/dbus_session.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"
#include "support/private_network.h"
#include "support/pulse_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace qv;
using namespace qv::test;

namespace {

QString g_networkError;

constexpr int kWaitMs = 60000;
constexpr quint16 kServicePort = 47443; // built into the program (config/env.local)

} // namespace

class TstTerminationSignals : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DBusSession m_bus;
    KeyringDaemon m_keyring;
    PulseServer m_pulse;
    LocalServiceFixture m_service;
    QString m_authorities;
    int m_run = 0;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    /// A home of its own for one run of the program, pointed at by this process's XDG
    /// variables too (the store the signed-in rows prepare is the one the program opens).
    QProcessEnvironment freshHome()
    {
        const QString home = path(QStringLiteral("home-%1").arg(++m_run));
        const QString runtime = path(QStringLiteral("run-%1").arg(m_run));
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QList<std::pair<QString, QString>> places {
            { QStringLiteral("HOME"), home },
            { QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config") },
            { QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share") },
            { QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache") },
            { QStringLiteral("XDG_RUNTIME_DIR"), runtime },
        };
        for (const auto &[name, value] : places) {
            environment.insert(name, value);
            qputenv(name.toUtf8().constData(), value.toUtf8());
        }
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        environment.insert(QStringLiteral("PULSE_SERVER"), m_pulse.serverAddress());
        environment.insert(QStringLiteral("QV_EXTRA_CA_CERTS"), m_authorities);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
            QStringLiteral("qv.app.debug=true\nqv.bloc.debug=true\nqv.main.debug=true"));
        environment.remove(QStringLiteral("QV_TESTING"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return environment;
    }

    /// Signs the demo agent in into the store the program will open.
    static void signInForTheProgram()
    {
        // The program's application-data folder: its organisation's and its own name.
        const QString folder
            = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quorvanta/Quorvanta Telvano");
        QVERIFY(QDir().mkpath(folder));
        auto storage = std::make_shared<EncryptedLocalStorage>(folder,
            std::make_shared<DesktopKeyProtector>(
                EncryptedLocalStorage::keyFilePath(folder), QStringLiteral("Quorvanta Telvano")));
        runTask(storage->init());
        AppContext context(storage, getRepositoryProviders(storage));
        auto *repository = context.repository<AuthenticationRepository>();
        QVERIFY(repository);
        signInDemoAgent(*repository);
    }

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
        if (!g_networkError.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no network of its own: ") + g_networkError));
        QVERIFY(m_dir.isValid());
        QString error;
        QVERIFY2(m_bus.start(&error), qPrintable(error));
        m_bus.exportAddress();
        QVERIFY2(m_keyring.start(m_bus, &error), qPrintable(error));
        QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
        m_service.setPort(kServicePort);
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        m_authorities = path(QStringLiteral("authorities.pem"));
        QVERIFY(QFile::copy(m_service.certificateFile(), m_authorities));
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
        const QProcessEnvironment environment = freshHome();
        if (signedIn) {
            signInForTheProgram();
            if (QTest::currentTestFailed())
                return;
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

int main(int argc, char **argv)
{
    // First of all: the service and the program started later share the network of its own.
    if (!enterPrivateNetwork(&g_networkError) && g_networkError.isEmpty())
        g_networkError = QStringLiteral("unknown");
    QGuiApplication app(argc, argv);
    TstTerminationSignals test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_termination_signals.moc"
