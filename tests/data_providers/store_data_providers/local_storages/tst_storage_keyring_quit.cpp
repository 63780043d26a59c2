// What the agent changes while the store's keyring (a real gnome-keyring on a private bus)
// refuses, is locked or does not answer, and the program quitting in that state, one child
// process per run of the program (the app-wide services come up once per process):
// - a new store whose keyring refuses, keeps its prompt waiting or does not answer: the
//   change is written (at the latest, the last try at the end keeps the key in the key
//   file), and a restart reads it;
// - a store whose key cannot be read now: the change is in force on the page, the page
//   says that it is not saved yet, it is written as soon as the keyring answers again, and a
//   program that quits before that tries once more and tells the agent (a desktop
//   notification) what stays unsaved; only that is missing after a restart.
//
// The child is this program run with "--quit-child MODE STORAGE REPORT"; it runs the
// start-up, changes the language through the application settings page's controller, says
// "ready", waits for the parent's "go", quits through the event loop and the program's last
// step, and writes what it saw to REPORT. The parent restarts by opening the store again.

#include "api/api_endpoints.h"
#include "app/app_config.h"
#include "app/app_debug.h"
#include "app/app_internet_connection_checker.h"
#include "bloc/provider/app_context.h"
#include "bloc/settings/application/application_settings_bloc.h"
#include "bootstrap/bootstrap.h"
#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/secret_service_items.h"
#include "models/settings/settings.h"
#include "repositories/settings_repository.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/keyring_control.h"
#include "support/local_service_fixture.h"
#include "support/models_core_fixtures.h"
#include "ui/notifications/unsaved_changes.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <utility>

using namespace qv;
using namespace std::chrono_literals;

namespace {

constexpr const char *kChildFlag = "--quit-child";

enum class Trouble { lockedNoPrompter, lockedPromptCancelled, lockedPromptWaits, paused, stopped };

Json settingsJson(const QString &lang)
{
    Json json = Settings().toJson();
    json["applicationSettings"]["lang"] = lang.toStdString();
    return json;
}

QStringList fromJson(const Json &list)
{
    QStringList out;
    if (list.is_array()) {
        for (const auto &item : list)
            out << toQString(item.get<std::string>());
    }
    return out;
}

Json toJson(const QStringList &list)
{
    Json out = Json::array();
    for (const QString &item : list)
        out.push_back(item.toStdString());
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// MODE: "awaited" or "at-once" (whether the page's change is waited for before the quit),
// with "+back" when the parent brings the keyring back before its "go".
int runQuitChild(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5)
        return 2;
    const QString &mode = args[2];
    const QString &storage = args[3];
    const QString &reportPath = args[4];
    QGuiApplication::setApplicationName(QStringLiteral("Quorvanta Telvano"));
    QGuiApplication::setOrganizationName(QStringLiteral("Quorvanta"));
    QGuiApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    appConfig.ensureInitialized(std::make_shared<ProdStage>());
    appDebug.setDebugFilePath(storage + QStringLiteral("/no-debug.env")); // encryption on
    const quint16 port = test::closedPort();
    appInternetChecker.setProbes({ ReachabilityProbe { QHostAddress::LocalHost, port } }, 500ms, 1h);
    appInternetChecker.setFollowSystemNetwork(false);
    ApiEndpoints::setOriginOverride(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port)));

    Json report = Json::object();
    Bootstrap::Options options { storage, QString() };
    options.keyTimeout = 3s;
    Bootstrap bootstrap(nullptr, options);
    try {
        test::runTask(bootstrap.run(), 30000);
        report["ok"] = true;
    } catch (const std::exception &e) {
        report["ok"] = false;
        report["error"] = e.what();
    }
    const auto store = bootstrap.storage();
    if (store && bootstrap.context()) {
        report["readable"] = store->isReadable();
        // The agent picks Polish on the application settings page.
        ApplicationSettingsBloc page(bootstrap.context()->repository<SettingsRepository>());
        page.setLangAt(page.languageIndex(QStringLiteral("pl")));
        if (mode.startsWith(QLatin1String("awaited"))) {
            report["shown"]
                = QTest::qWaitFor([&page] { return page.state().lang == QLatin1String("pl"); }, 20000);
            report["banner"] = UnsavedChanges::instance().settings();
        }
        writeFile(reportPath + QStringLiteral(".ready"), "ready");
        report["go"] = QTest::qWaitFor(
            [&reportPath] { return QFile::exists(reportPath + QStringLiteral(".go")); }, 60000);
        if (mode.endsWith(QLatin1String("+back"))) {
            report["writtenWhenBack"]
                = QTest::qWaitFor([&store] { return store->unsavedKeys().isEmpty(); }, 30000);
            report["bannerWhenBack"] = UnsavedChanges::instance().settings();
        }
        // The agent quits: the event loop ends, then the program's last step runs.
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        app.exec();
        try {
            report["unsavedAtExit"] = toJson(QCoro::waitFor(bootstrap.saveBeforeExit()));
        } catch (const std::exception &e) {
            report["exitError"] = e.what();
        }
    }
    const bool written = writeFile(reportPath, QByteArray::fromStdString(report.dump()));
    std::_Exit(written ? 0 : 3);
}

} // namespace

Q_DECLARE_METATYPE(Trouble)

class TestStorageKeyringQuit : public QObject
{
    Q_OBJECT

public:
    TestStorageKeyringQuit(test::DBusSession *bus, test::KeyringDaemon *keyring)
        : m_bus(bus)
        , m_keyring(keyring)
    { }

private:
    test::DBusSession *m_bus;
    test::KeyringDaemon *m_keyring;
    bool m_keyringStopped = false;
    SecretServiceItems m_secretService;
    int m_secretServiceNews = 0;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<test::FakeKeyringPrompter> m_prompter;
    test::TestNotificationServer m_notifications;
    QDBusConnection m_notificationBus { QString() };

    QString storage() const { return m_dir->filePath(QStringLiteral("support")); }
    QString report() const { return m_dir->filePath(QStringLiteral("report.json")); }

    void startPrompter(test::FakeKeyringPrompter::Mode mode)
    {
        m_prompter = std::make_unique<test::FakeKeyringPrompter>(mode);
        QString error;
        QVERIFY2(m_prompter->start(*m_bus, &error), qPrintable(error));
    }

    void cause(Trouble trouble)
    {
        QString error;
        switch (trouble) {
        case Trouble::lockedPromptCancelled:
            startPrompter(test::FakeKeyringPrompter::Mode::refuses);
            break;
        case Trouble::lockedPromptWaits:
            startPrompter(test::FakeKeyringPrompter::Mode::waits);
            break;
        case Trouble::lockedNoPrompter:
            break;
        case Trouble::paused:
            QVERIFY(m_keyring->pause());
            return;
        case Trouble::stopped:
            m_keyring->stop();
            m_keyringStopped = true;
            return;
        }
        QVERIFY2(test::lockKeyring(m_bus->address(), &error), qPrintable(error));
    }

    void mend()
    {
        if (m_prompter) {
            m_prompter->refuseWaiting();
            m_prompter->stop();
            m_prompter.reset();
        }
        m_keyring->resume();
        // The bus may still list the stopped daemon's name for a moment: it is started
        // again because it was stopped, not because its name is gone.
        if (std::exchange(m_keyringStopped, false)) {
            const int heard = m_secretServiceNews;
            QString error;
            QVERIFY2(m_keyring->start(*m_bus, &error), qPrintable(error));
            // This process seeds and reads stores as a new run would: it forgets its session
            // with the stopped daemon the way the running program does, once it hears of the
            // new one.
            QTRY_VERIFY(m_secretServiceNews > heard);
        }
        test::unlockKeyring(m_bus->address(), test::KeyringDaemon::password());
    }

    /// Runs the child to its end while this process answers the bus (the keyring's prompter,
    /// the notification server); `atReady` runs once the child has made its change.
    Json runChild(const QString &mode, const std::function<void()> &atReady)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
            { QString::fromLatin1(kChildFlag), mode, storage(), report() });
        const bool ready = QTest::qWaitFor(
            [&] {
                return QFile::exists(report() + QStringLiteral(".ready"))
                    || child.state() == QProcess::NotRunning;
            },
            90000);
        if (ready && atReady)
            atReady();
        writeFile(report() + QStringLiteral(".go"), "go");
        if (!QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 120000)) {
            child.kill();
            child.waitForFinished(5000);
        }
        QFile file(report());
        if (!file.open(QIODevice::ReadOnly))
            return Json();
        try {
            return Json::parse(file.readAll().toStdString());
        } catch (const std::exception &) {
            return Json();
        }
    }

    /// The language a new run reads from the store, with the keyring answering.
    QString storedLanguage()
    {
        EncryptedLocalStorage store(storage());
        test::runTask(store.init(), 30000);
        const auto settings = store.get(QStringLiteral("settings"));
        if (!settings)
            return {};
        return toQString(settings->value("applicationSettings", Json::object()).value("lang", std::string()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        connect(&m_secretService, &SecretServiceItems::changed, this, [this] { ++m_secretServiceNews; });
        m_secretService.watch();
        m_notificationBus = m_bus->connect(QStringLiteral("notifications"));
        QVERIFY(m_notifications.registerOn(m_notificationBus));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(storage()));
        m_notifications.received.clear();
    }

    void cleanup()
    {
        mend();
        m_dir.reset();
    }

    void quitInEachState_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<Trouble>("trouble");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("saved");
        QTest::newRow("new store, prompt cancelled")
            << false << Trouble::lockedPromptCancelled << "awaited" << true;
        QTest::newRow("new store, prompt waits, quit at once")
            << false << Trouble::lockedPromptWaits << "at-once" << true;
        QTest::newRow("new store, no answer, quit at once") << false << Trouble::paused << "at-once" << true;
        QTest::newRow("locked") << true << Trouble::lockedNoPrompter << "awaited" << false;
        QTest::newRow("locked, prompt cancelled")
            << true << Trouble::lockedPromptCancelled << "awaited" << false;
        QTest::newRow("no answer") << true << Trouble::paused << "awaited" << false;
        QTest::newRow("not running") << true << Trouble::stopped << "awaited" << false;
        QTest::newRow("locked, then back") << true << Trouble::lockedNoPrompter << "awaited+back" << true;
        QTest::newRow("no answer, then back") << true << Trouble::paused << "awaited+back" << true;
        QTest::newRow("not running, then back") << true << Trouble::stopped << "awaited+back" << true;
    }

    void quitInEachState()
    {
        QFETCH(bool, existing);
        QFETCH(Trouble, trouble);
        QFETCH(QString, mode);
        QFETCH(bool, saved);
        if (existing) {
            EncryptedLocalStorage store(storage());
            test::runTask(store.init(), 15000);
            test::runTask(store.set(QStringLiteral("_user"), test::sampleUserJson()), 15000);
            test::runTask(store.set(QStringLiteral("settings"), settingsJson(QStringLiteral("ru"))), 15000);
        }
        cause(trouble);

        const Json child = runChild(mode, [&] {
            if (mode.endsWith(QLatin1String("+back")))
                mend();
        });
        QVERIFY2(child.value("ok", false), child.dump().c_str());
        const QStringList unsaved = fromJson(child.value("unsavedAtExit", Json()));
        if (mode.startsWith(QLatin1String("awaited"))) {
            // The page shows the change either way; it says so while it is not saved.
            QVERIFY2(child.value("shown", false), child.dump().c_str());
            QCOMPARE(child.value("banner", false), existing);
        }
        if (mode.endsWith(QLatin1String("+back"))) {
            QVERIFY2(child.value("writtenWhenBack", false), child.dump().c_str());
            QVERIFY(!child.value("bannerWhenBack", true));
        }
        QCOMPARE(unsaved.contains(QStringLiteral("settings")), !saved);

        // Told at the end: one notification that names the settings, and only then.
        if (saved) {
            QVERIFY(m_notifications.received.isEmpty());
        } else {
            QTRY_COMPARE(m_notifications.received.size(), 1);
            QCOMPARE(m_notifications.received.first().summary, QStringLiteral("Some changes were not saved"));
            QVERIFY2(m_notifications.received.first().body.contains(QStringLiteral("your settings")),
                qPrintable(m_notifications.received.first().body));
        }

        mend();
        // What was not named unsaved is there after the restart; what was named is not.
        QCOMPARE(storedLanguage(), saved ? QStringLiteral("pl") : QStringLiteral("ru"));
    }
};

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], kChildFlag) == 0)
        return runQuitChild(argc, argv);
    qunsetenv("DISPLAY");
    test::DBusSession bus;
    test::KeyringDaemon keyring;
    QString error;
    if (!bus.start(&error)) {
        qCritical("cannot start a session bus: %s", qPrintable(error));
        return 1;
    }
    // The children and this process talk to the private bus and keyring only, from the start.
    bus.exportAddress();
    qputenv("HOME", keyring.homeDir().toUtf8());
    qputenv("XDG_RUNTIME_DIR", keyring.runtimeDir().toUtf8());
    QGuiApplication app(argc, argv);
    if (!keyring.start(bus, &error)) {
        qCritical("cannot start the Secret Service: %s", qPrintable(error));
        return 1;
    }
    TestStorageKeyringQuit test(&bus, &keyring);
    const int failures = QTest::qExec(&test, argc, argv);
    keyring.stop();
    bus.stop();
    return failures;
}

#include "tst_storage_keyring_quit.moc"
