// The start-up with the store's key in a real Secret Service (gnome-keyring on a private
// bus) that cannot answer at once, one child process per start (the app-wide services come
// up once per process):
// - the keyring is locked at a later start: the start-up goes on with the store unreadable
//   and its file untouched; once the keyring is unlocked the stored language comes back and
//   the stored user is signed in;
// - the keyring is locked at the first start and its prompt waits for the user: the
//   start-up does not wait for it; the store's set-up is written once the prompt is gone.
//
// The child is this program run with "--startup-child CASE STORAGE REPORT"; it runs the
// sequence with an empty root URL, probes only 127.0.0.1 and writes what it saw to REPORT.

#include "api/api_endpoints.h"
#include "app/app_config.h"
#include "app/app_debug.h"
#include "app/app_internet_connection_checker.h"
#include "app/app_window_manager.h"
#include "bloc/authentication/authentication_bloc.h"
#include "bootstrap/bootstrap.h"
#include "bootstrap/qev_app.h"
#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "models/settings/settings.h"
#include "repositories/authentication_repository.h"
#include "support/dbus_session.h"
#include "support/keyring_control.h"
#include "support/local_service_fixture.h"
#include "support/models_core_fixtures.h"
#include "ui/translation/app_translations.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

using namespace qv;
using namespace std::chrono_literals;

namespace {

constexpr const char *kChildFlag = "--startup-child";

Json fileEntries(const QString &folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("shared_preferences.json")));
    if (!file.open(QIODevice::ReadOnly))
        return Json::object();
    const QByteArray bytes = file.readAll();
    return bytes.isEmpty() ? Json::object() : Json::parse(bytes.toStdString());
}

bool hasKeyEntry(const QString &folder)
{
    return fileEntries(folder).contains(EncryptedLocalStorage::keyEntryName().toStdString());
}

int runStartupChild(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5)
        return 2;
    const QString &which = args[2];
    const QString &storage = args[3];
    QGuiApplication::setApplicationName(QStringLiteral("Quorvanta Telvano"));
    QGuiApplication::setOrganizationName(QStringLiteral("Quorvanta"));
    QGuiApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    appConfig.ensureInitialized(std::make_shared<ProdStage>());
    appDebug.setDebugFilePath(storage + QStringLiteral("/no-debug.env")); // encryption on
    const quint16 port = test::closedPort();
    appInternetChecker.setProbes({ ReachabilityProbe { QHostAddress::LocalHost, port } }, 500ms, 1h);
    appInternetChecker.setFollowSystemNetwork(false);
    ApiEndpoints::setOriginOverride(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port)));
    QQuickWindow window;
    appWindowManager.attachWindow(&window);

    Json report = Json::object();
    Bootstrap::Options options { storage, QString() };
    options.keyTimeout = which == QLatin1String("first-start") ? 60s : 3s;
    Bootstrap bootstrap(nullptr, options);
    try {
        // Far shorter than a keyring time-out of a minute.
        test::runTask(bootstrap.run(), 20000);
        report["ok"] = true;
    } catch (const std::exception &e) {
        report["ok"] = false;
        report["error"] = e.what();
    }
    const auto store = bootstrap.storage();
    report["readable"] = store && store->isReadable();
    report["language"] = toStdString(appTranslations.language());
    report["keyEntry"] = hasKeyEntry(storage);
    if (store && which == QLatin1String("locked")) {
        const QString bus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        report["unlocked"] = test::unlockKeyring(bus, test::KeyringDaemon::password());
        report["readableLater"] = QTest::qWaitFor([&store] { return store->isReadable(); }, 30000);
        auto *root = bootstrap.root();
        report["signedInLater"] = root
            && QTest::qWaitFor(
                [root] { return root->authentication()->status() == AuthenticationStatus::authenticated; },
                15000);
        report["languageLater"] = toStdString(appTranslations.language());
    }
    if (store && which == QLatin1String("first-start")) {
        try {
            test::runTask(store->settled(), 60000);
        } catch (const std::exception &) { }
        report["keyEntryLater"] = hasKeyEntry(storage);
    }
    QFile out(args[4]);
    const bool written
        = out.open(QIODevice::WriteOnly) && out.write(QByteArray::fromStdString(report.dump())) > 0;
    out.close();
    std::_Exit(written ? 0 : 3);
}

} // namespace

class TestStorageKeyringStartup : public QObject
{
    Q_OBJECT

public:
    explicit TestStorageKeyringStartup(test::DBusSession *bus)
        : m_bus(bus)
    { }

private:
    test::DBusSession *m_bus;
    std::unique_ptr<QTemporaryDir> m_dir;

    QString storage() const { return m_dir->filePath(QStringLiteral("support")); }

    QProcess *startChild(const QString &which, QProcess *child)
    {
        child->setProcessChannelMode(QProcess::ForwardedChannels);
        child->start(QCoreApplication::applicationFilePath(),
            { QString::fromLatin1(kChildFlag), which, storage(),
                m_dir->filePath(QStringLiteral("report.json")) });
        return child;
    }

    Json finish(QProcess *child)
    {
        if (!child->waitForFinished(120000)) {
            child->kill();
            child->waitForFinished(5000);
        }
        QFile file(m_dir->filePath(QStringLiteral("report.json")));
        if (!file.open(QIODevice::ReadOnly))
            return Json();
        try {
            return Json::parse(file.readAll().toStdString());
        } catch (const std::exception &) {
            return Json();
        }
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(storage()));
    }

    void cleanup()
    {
        test::unlockKeyring(m_bus->address(), test::KeyringDaemon::password());
        m_dir.reset();
    }

    void lockedKeyringKeepsTheStoreUntilUnlocked()
    {
        Json settings = Settings().toJson();
        settings["applicationSettings"]["lang"] = "ru";
        {
            EncryptedLocalStorage store(storage());
            test::runTask(store.init(), 15000);
            test::runTask(store.set(QStringLiteral("_user"), test::sampleUserJson()), 15000);
            test::runTask(store.set(QStringLiteral("settings"), settings), 15000);
        }
        const Json before = fileEntries(storage());
        QString error;
        QVERIFY2(test::lockKeyring(m_bus->address(), &error), qPrintable(error));

        QProcess child;
        const Json report = finish(startChild(QStringLiteral("locked"), &child));
        QVERIFY2(report.value("ok", false), report.dump().c_str());
        QVERIFY(!report.value("readable", true));
        QCOMPARE(report.value("language", std::string()), std::string("en"));
        QVERIFY(report.value("unlocked", false));
        QVERIFY2(report.value("readableLater", false), report.dump().c_str());
        QVERIFY2(report.value("signedInLater", false), report.dump().c_str());
        QCOMPARE(report.value("languageLater", std::string()), std::string("ru"));
        // The stored entries are all still there (the build information came in beside them).
        const Json after = fileEntries(storage());
        for (auto it = before.begin(); it != before.end(); ++it)
            QVERIFY2(after.contains(it.key()) && after[it.key()] == it.value(), it.key().c_str());
    }

    void firstStartDoesNotWaitForTheKeyring()
    {
        test::FakeKeyringPrompter prompter(test::FakeKeyringPrompter::Mode::waits);
        QString error;
        QVERIFY2(prompter.start(*m_bus, &error), qPrintable(error));
        QVERIFY2(test::lockKeyring(m_bus->address(), &error), qPrintable(error));

        QProcess child;
        startChild(QStringLiteral("first-start"), &child);
        // The keyring shows its prompt; the user takes a while, then cancels it.
        QTRY_VERIFY_WITH_TIMEOUT(prompter.prompts() > 0, 30000);
        QTest::qWait(1000);
        prompter.setMode(test::FakeKeyringPrompter::Mode::refuses);
        prompter.refuseWaiting();
        const Json report = finish(&child);
        QVERIFY2(report.value("ok", false), report.dump().c_str());
        QVERIFY(report.value("readable", false));
        QVERIFY2(!report.value("keyEntry", true), report.dump().c_str());
        QVERIFY2(report.value("keyEntryLater", false), report.dump().c_str());
    }
};

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], kChildFlag) == 0)
        return runStartupChild(argc, argv);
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
    TestStorageKeyringStartup test(&bus);
    const int failures = QTest::qExec(&test, argc, argv);
    keyring.stop();
    bus.stop();
    return failures;
}

#include "tst_storage_keyring_startup.moc"
