// The permission centre on a Linux desktop against real peers: a private PulseAudio server
// (the microphone is its default input), a private session bus with a notification server,
// and temporary XDG folders for the autostart entry and the links' default handler.

#include "app/app_lifecycle.h"
#include "bloc/settings/permission_center/desktop_integration.h"
#include "bloc/settings/permission_center/permission_center_settings_bloc.h"
#include "bootstrap/qev_app.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/local_service_fixture.h"
#include "support/pulse_server.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

class TstSettingsPermissionCenter : public QObject
{
    Q_OBJECT

public:
    explicit TstSettingsPermissionCenter(DBusSession *bus)
        : m_bus(*bus)
    { }

private:
    DBusSession &m_bus;
    PulseServer m_pulse;
    TestNotificationServer m_notifications;
    QDBusConnection m_server { QString() };
    QTemporaryDir m_xdg;
    const QString m_executable = QStringLiteral("/opt/Quorvanta Telvano/bin/quorvanta \"telvano\" $HOME");

    QString config() const { return m_xdg.filePath(QStringLiteral("config")); }
    QString data() const { return m_xdg.filePath(QStringLiteral("data")); }

    /// Loads a fresh controller and waits for its loaded state.
    std::unique_ptr<PermissionCenterSettingsBloc> loaded()
    {
        auto bloc = std::make_unique<PermissionCenterSettingsBloc>(m_executable);
        bloc->load();
        if (!QTest::qWaitFor(
                [&] { return bloc->state().status != PermissionCenterSettingsState::Status::loading; },
                10000))
            qWarning("the permission centre did not load");
        return bloc;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
        m_server = m_bus.connect(QStringLiteral("notification-server"));
        QVERIFY(m_notifications.registerOn(m_server));
        QVERIFY(m_xdg.isValid());
        qputenv("XDG_CONFIG_HOME", config().toUtf8());
        qputenv("XDG_DATA_HOME", data().toUtf8());
        // Nothing of the machine's own desktop entries or defaults takes part.
        qputenv("XDG_DATA_DIRS", m_xdg.filePath(QStringLiteral("system-data")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", m_xdg.filePath(QStringLiteral("system-config")).toUtf8());
    }

    void cleanup()
    {
        QDir(config()).removeRecursively();
        QDir(data()).removeRecursively();
    }

    void theRouteIsTheApplications()
    {
        const auto routes = QevApp::getRoutes();
        QVERIFY(routes.count(QStringLiteral("PermissionCenterSettingsView")));
        const RouteSpec spec = routes.at(QStringLiteral("PermissionCenterSettingsView"));
        QCOMPARE(spec.viewProperties.first(), QStringLiteral("permissionCenterSettingsBloc"));
    }

    void theMicrophoneAndNotificationsOfTheSession()
    {
        m_pulse.pactl({ QStringLiteral("set-default-source"), QStringLiteral("qv_mic") });
        auto bloc = loaded();
        const PermissionCenterSettingsState &state = bloc->state();
        QCOMPARE(state.status, PermissionCenterSettingsState::Status::loaded);
        QVERIFY(state.microphone());
        QCOMPARE(state.microphoneDetail(), QStringLiteral("qv_mic"));
        QVERIFY(state.notifications());
        QCOMPARE(state.notificationsDetail(), QStringLiteral("qv-test-notifications 1"));
        QVERIFY(!state.autostart());
        QVERIFY(!state.urlSchemesRegistered());
        runTask(bloc->close());
    }

    void aMonitorIsNoMicrophone()
    {
        m_pulse.pactl({ QStringLiteral("set-default-source"), QStringLiteral("qv_speaker.monitor") });
        auto bloc = loaded();
        QVERIFY(!bloc->state().microphone());
        QCOMPARE(bloc->state().microphoneDetail(), QStringLiteral("No microphone is connected"));
        m_pulse.pactl({ QStringLiteral("set-default-source"), QStringLiteral("qv_mic") });
        // "Check again" reads the session anew without the loading view.
        QList<PermissionCenterSettingsState::Status> statuses;
        connect(bloc.get(), &BlocBase::stateChanged, this, [&] { statuses << bloc->state().status; });
        bloc->requestPermissions();
        QTRY_VERIFY(bloc->state().microphone());
        QCOMPARE(statuses,
            QList<PermissionCenterSettingsState::Status> { PermissionCenterSettingsState::Status::loaded });
        runTask(bloc->close());
    }

    void aSilentSoundServerIsReportedAfterItsBound()
    {
        m_pulse.freeze();
        auto bloc = loaded();
        m_pulse.thaw();
        QCOMPARE(bloc->state().status, PermissionCenterSettingsState::Status::loaded);
        QVERIFY(!bloc->state().microphone());
        QCOMPARE(bloc->state().microphoneDetail(), QStringLiteral("The sound server does not answer"));
        runTask(bloc->close());
    }

    void withoutANotificationService()
    {
        m_notifications.unregisterFrom(m_server);
        auto bloc = loaded();
        QVERIFY(!bloc->state().notifications());
        QCOMPARE(bloc->state().notificationsDetail(),
            QStringLiteral("No notification service is running on this desktop"));
        QVERIFY(m_notifications.registerOn(m_server));
        runTask(bloc->close());
    }

    void comingBackToTheForegroundReloads()
    {
        auto bloc = loaded();
        QList<PermissionCenterSettingsState::Status> statuses;
        connect(bloc.get(), &BlocBase::stateChanged, this, [&] { statuses << bloc->state().status; });
        appLifecycle.didChangeAppLifecycleState(AppLifecycleState::inactive);
        appLifecycle.didChangeAppLifecycleState(AppLifecycleState::resumed);
        QTRY_COMPARE(statuses,
            (QList<PermissionCenterSettingsState::Status> { PermissionCenterSettingsState::Status::loading,
                PermissionCenterSettingsState::Status::loaded }));
        runTask(bloc->close());
    }

    void autostartWritesAndRemovesItsEntry()
    {
        auto bloc = loaded();
        const QString path = config() + QStringLiteral("/autostart/quorvanta-telvano.desktop");
        QCOMPARE(DesktopIntegration::autostartPath(), path);
        bloc->setAutostart(true);
        QTRY_VERIFY(bloc->state().autostart());
        const QString entry = readAll(path);
        QVERIFY(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
        QVERIFY2(entry.contains(QStringLiteral(
                     "\nExec=\"/opt/Quorvanta Telvano/bin/quorvanta \\\\\"telvano\\\\\" \\\\$HOME\"\n")),
            qPrintable(entry));
        bloc->setAutostart(false);
        QTRY_VERIFY(!bloc->state().autostart());
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(bloc->state().actionError.isEmpty());
        runTask(bloc->close());
    }

    void aPlantedLinkIsReplacedNotWrittenThrough()
    {
        const QString victim = m_xdg.filePath(QStringLiteral("victim.txt"));
        QVERIFY(writeAll(victim, "keep me"));
        const QString path = DesktopIntegration::autostartPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QVERIFY(QFile::link(victim, path));
        auto bloc = loaded();
        QVERIFY(!bloc->state().autostart());
        bloc->setAutostart(true);
        QTRY_VERIFY(bloc->state().autostart());
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(readAll(victim), QStringLiteral("keep me"));

        // Switching off removes a link itself, never what it points at.
        QFile::remove(path);
        QVERIFY(QFile::link(victim, path));
        bloc->setAutostart(false);
        QTRY_VERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(readAll(victim), QStringLiteral("keep me"));
        runTask(bloc->close());
    }

    void aFolderThatCannotBeWrittenIsShown()
    {
        // A file where the autostart folder belongs.
        QVERIFY(writeAll(config() + QStringLiteral("/autostart"), "not a folder"));
        auto bloc = loaded();
        bloc->setAutostart(true);
        QTRY_VERIFY(!bloc->state().actionError.isEmpty());
        QCOMPARE(bloc->state().status, PermissionCenterSettingsState::Status::loaded);
        QVERIFY(!bloc->state().autostart());
        runTask(bloc->close());
    }

    void relativeXdgFoldersAreIgnored()
    {
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", "relative/config");
        QCOMPARE(DesktopIntegration::configHome(), QDir::homePath() + QStringLiteral("/.config"));
        qputenv("XDG_CONFIG_HOME", "");
        QCOMPARE(DesktopIntegration::configHome(), QDir::homePath() + QStringLiteral("/.config"));
        qputenv("XDG_CONFIG_HOME", saved);
        QCOMPARE(DesktopIntegration::configHome(), config());
    }

    void execLines_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/qv"
                               << "\"/usr/bin/qv\" %u";
        QTest::newRow("space") << "/opt/a b/qv"
                               << "\"/opt/a b/qv\" %u";
        QTest::newRow("quote") << "/opt/a\"b"
                               << "\"/opt/a\\\\\"b\" %u";
        QTest::newRow("dollar and backtick") << "/opt/$x`y`"
                                             << "\"/opt/\\\\$x\\\\`y\\\\`\" %u";
        QTest::newRow("backslash") << "/opt/a\\b"
                                   << "\"/opt/a\\\\\\\\b\" %u";
        QTest::newRow("percent") << "/opt/100%/qv"
                                 << "\"/opt/100%%/qv\" %u";
    }

    void execLines()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(DesktopIntegration::execLine(path, QStringLiteral("%u")), exec);
    }

    void aControlCharacterInThePathIsRefused()
    {
        QVERIFY_THROWS_EXCEPTION(
            DesktopIntegrationError, DesktopIntegration::execLine(QStringLiteral("/opt/a\nExec=evil"), {}));
    }

    void mimeAppsEdits_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty") << ""
                               << "[Default Applications]\nx-scheme-handler/qvtel=qv.desktop;\n";
        QTest::newRow("other sections kept")
            << "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default "
               "Applications]\ntext/html=firefox.desktop\n\n[Removed Associations]\n"
            << "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default "
               "Applications]\ntext/html=firefox.desktop\nx-scheme-handler/qvtel=qv.desktop;\n\n[Removed "
               "Associations]\n";
        QTest::newRow("replaced") << "[Default Applications]\nx-scheme-handler/qvtel=other.desktop;\n"
                                  << "[Default Applications]\nx-scheme-handler/qvtel=qv.desktop;\n";
        QTest::newRow("section added")
            << "[Added Associations]\na=b;\n"
            << "[Added Associations]\na=b;\n\n[Default Applications]\nx-scheme-handler/qvtel=qv.desktop;\n";
    }

    void mimeAppsEdits()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        const QString edited = DesktopIntegration::withDefaults(
            before, { QStringLiteral("qvtel") }, QStringLiteral("qv.desktop"));
        QCOMPARE(edited, after);
        QCOMPARE(DesktopIntegration::defaultIn(edited, QStringLiteral("x-scheme-handler/qvtel")),
            QStringLiteral("qv.desktop"));
    }

    void linksAreRegisteredOnRequest()
    {
        // Another program holds one scheme; the user's other defaults stay.
        QVERIFY(writeAll(DesktopIntegration::mimeAppsPath(),
            "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/qvmsg=other.desktop;\n"));
        auto bloc = loaded();
        QVERIFY(!bloc->state().urlSchemesRegistered());
        QCOMPARE(bloc->state().unregisteredSchemesText(),
            QStringLiteral("qvtel, qvmsg, qvspy, qvdialog, quorvanta-oauth"));
        bloc->registerUrlSchemes();
        QTRY_VERIFY(bloc->state().urlSchemesRegistered());
        const QString entry = readAll(DesktopIntegration::userDesktopEntryPath());
        QVERIFY(entry.contains(
            QStringLiteral("MimeType=x-scheme-handler/tel;x-scheme-handler/callto;x-scheme-handler/qvtel;")));
        QVERIFY(entry.contains(QStringLiteral("Exec=\"/opt/Quorvanta Telvano/bin/quorvanta")));
        const QString list = readAll(DesktopIntegration::mimeAppsPath());
        QVERIFY(list.contains(QStringLiteral("text/html=firefox.desktop\n")));
        QVERIFY(list.contains(QStringLiteral("x-scheme-handler/qvmsg=quorvanta-telvano.desktop;\n")));
        // tel and callto are offered, never taken over.
        QVERIFY(!list.contains(QStringLiteral("x-scheme-handler/tel=")));
        runTask(bloc->close());

        // An installed entry of the system counts without defaults of the user.
        cleanup();
        QVERIFY(writeAll(m_xdg.filePath(QStringLiteral("system-data/applications/quorvanta-telvano.desktop")),
            DesktopIntegration::desktopEntry(QStringLiteral("/usr/bin/quorvanta-telvano"), false).toUtf8()));
        QVERIFY(DesktopIntegration::unregisteredSchemes().isEmpty());
        QFile::remove(m_xdg.filePath(QStringLiteral("system-data/applications/quorvanta-telvano.desktop")));
    }
};

// The session bus of the process is the private one from the start, as a desktop session's
// is for the application.
int main(int argc, char **argv)
{
    DBusSession bus;
    QString error;
    if (!bus.start(&error)) {
        qCritical("the private session bus does not start: %s", qPrintable(error));
        return 1;
    }
    bus.exportAddress();
    QGuiApplication app(argc, argv);
    TstSettingsPermissionCenter test(&bus);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settings_permission_center.moc"
