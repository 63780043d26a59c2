// The start-up sequence, run in a child process per start (the app-wide services come up
// once per process): without a debug file, first and second start and a new build, the
// order of the steps, stored settings, and a store that cannot be read.
//
// The child is this program run with "--startup-child STORAGE DEBUG_FILE VERSION REPORT [FLAGS]":
// it starts with its own HOME and runtime folder, no session bus and no display, probes only
// 127.0.0.1, runs the sequence with an empty root URL and writes what it found to REPORT.
#include "api/api_endpoints.h"
#include "app/app_config.h"
#include "app/app_debug.h"
#include "app/app_internet_connection_checker.h"
#include "app/app_logs.h"
#include "app/app_version.h"
#include "app/app_window_manager.h"
#include "app/desktop_sleep_helper.h"
#include "bloc/bloc/bloc.h"
#include "bootstrap/bootstrap.h"
#include "data_providers/store_data_providers/app_info_data_provider.h"
#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/preferences_file.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "models/settings/settings.h"
#include "repositories/app_info_repository.h"
#include "services/error_reporting/error_reporter.h"
#include "support/local_service_fixture.h"
#include "support/models_core_fixtures.h"
#include "ui/translation/app_translations.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qv;
using namespace std::chrono_literals;

namespace {

constexpr const char *kChildFlag = "--startup-child";

using qv::test::closedPort;

// A controller whose handler failed, as the framework reports it.
class FailedHandlerBloc : public BlocBase
{
public:
    QCoro::Task<> close() override { co_await closeBase(); }
    void failOnce()
    {
        reportHandlerError(QStringLiteral("onTest"), std::make_exception_ptr(std::runtime_error("failed")));
    }
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The child: one start of the program, then a report of what it left behind.
int runStartupChild(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 6)
        return 2;
    const QString &storageFolder = args[2];
    const QString &reportPath = args[5];
    QGuiApplication::setApplicationName(QStringLiteral("Quorvanta Telvano"));
    QGuiApplication::setOrganizationName(QStringLiteral("Quorvanta"));
    QGuiApplication::setApplicationVersion(args[4]);
    appConfig.ensureInitialized(std::make_shared<ProdStage>());
    appDebug.setDebugFilePath(args[3]);
    // Nothing leaves 127.0.0.1: the reachability probe and every service address point at a
    // closed local port.
    const quint16 port = closedPort();
    appInternetChecker.setProbes({ ReachabilityProbe { QHostAddress::LocalHost, port } }, 500ms, 1h);
    appInternetChecker.setFollowSystemNetwork(false);
    ApiEndpoints::setOriginOverride(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port)));
    if (args.value(6) == QStringLiteral("no-build-files"))
        appVersion.setBuildFilesPrefix(storageFolder + QStringLiteral("/missing/"));
    QQuickWindow window;
    appWindowManager.attachWindow(&window);
    bool terminated = false;
    DesktopSleepService::instance().setTerminator([&terminated] { terminated = true; });

    Json report = Json::object();
    Bootstrap bootstrap(nullptr, Bootstrap::Options { storageFolder, QString() });
    try {
        test::runTask(bootstrap.run(), 40000);
        report["ok"] = true;
    } catch (const std::exception &e) {
        report["ok"] = false;
        report["error"] = e.what();
    }
    // A handler's failure goes to the error reporter (which posts it to the closed port).
    const int sendsBefore = appErrorReporter.pendingSends();
    FailedHandlerBloc().failOnce();
    report["handlerErrorReported"] = appErrorReporter.pendingSends() == sendsBefore + 1;
    report["debugLevel"] = debugLevelCode(appDebug.debugLevel());
    report["encryption"] = appDebug.localStorageEncryption();
    const auto storage = bootstrap.storage();
    // What the version check of the first page finds: the start-up has ended, the store's
    // background work may not have.
    if (storage) {
        const auto atStart = AppInfoRepository(std::make_shared<AppInfoDataProvider>(storage)).getAppInfo();
        report["appInfoAtStart"] = atStart ? atStart->toJson() : Json();
    }
    // The store's first writes follow the keeping of its new key; a running program lets them land.
    if (storage) {
        try {
            test::runTask(storage->settled(), 20000);
        } catch (const std::exception &e) {
            report["settled"] = e.what();
        }
    }
    // A signed-in agent with settings of their own, for the next start to find.
    if (storage && args.value(6) == QStringLiteral("seed-session")) {
        try {
            Settings settings;
            Json json = settings.toJson();
            json["applicationSettings"]["lang"] = "uk";
            test::runTask(SettingsDataProvider(storage).setSettings(Settings::fromJson(json)), 20000);
            test::runTask(UserDataProvider(storage).setUser(User::fromJson(test::sampleUserJson())), 20000);
        } catch (const std::exception &e) {
            report["seeded"] = e.what();
        }
    }
    if (storage) {
        const auto user = UserDataProvider(storage).getUser();
        report["user"] = user ? Json(toStdString(user->username())) : Json();
    }
    report["storage"] = !storage                                                 ? "none"
        : std::dynamic_pointer_cast<EncryptedLocalStorage>(storage) != nullptr   ? "encrypted"
        : std::dynamic_pointer_cast<PreferencesLocalStorage>(storage) != nullptr ? "plain"
                                                                                 : "other";
    if (storage) {
        const auto stored = AppInfoRepository(std::make_shared<AppInfoDataProvider>(storage)).getAppInfo();
        report["appInfo"] = stored ? stored->toJson() : Json();
    }
    report["window"] = Json { { "width", window.width() }, { "height", window.height() },
        { "title", toStdString(window.title()) }, { "visible", window.isVisible() } };
    report["language"] = toStdString(appTranslations.language());
    report["root"] = bootstrap.root() != nullptr;
    report["repositories"] = bootstrap.repositories() != nullptr;
    // No page has installed its own handler: a termination request still ends the program.
    DesktopSleepService::instance().deliver(QStringLiteral("terminate_app"));
    report["terminates"] = terminated;
    qv::log.flush();
    std::fflush(stdout);
    const bool written = writeFile(reportPath, QByteArray::fromStdString(report.dump()));
    // The services stay up until the process ends; their teardown is not what is tested here.
    std::_Exit(written ? 0 : 3);
}

/// What one start of the child left: its exit, its console and its report.
struct Start
{
    int exitCode = -1;
    QString output;
    QString errors;
    Json report;
};

} // namespace

class TestBackendStartup : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    QString storageFolder() const { return m_dir->filePath(QStringLiteral("support")); }
    QString preferencesPath() const
    {
        return QDir(storageFolder()).filePath(QString::fromLatin1(preferencesFileName));
    }
    QString debugFile(const QByteArray &text)
    {
        QString path = m_dir->filePath(QStringLiteral("debug.env"));
        writeFile(path, text);
        return path;
    }
    /// The debug file that puts the level at admin and the store in plain form.
    QString adminPlainDebugFile() { return debugFile("QEV_DEBUG=true\nLOCAL_STORAGE_ENCRYPTION=false\n"); }

    Start start(const QString &debugFilePath, const QString &version, const QString &flags = {})
    {
        Start out;
        const QString home = m_dir->filePath(QStringLiteral("home"));
        const QString runtime = m_dir->filePath(QStringLiteral("runtime"));
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        QFile::setPermissions(
            runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString reportPath = m_dir->filePath(QStringLiteral("report.json"));
        QFile::remove(reportPath);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : { "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY",
                 "QV_EXTRA_CA_CERTS", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR" })
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
            { QString::fromLatin1(kChildFlag), storageFolder(), debugFilePath, version, reportPath, flags });
        if (!child.waitForStarted(10000))
            return out;
        if (!child.waitForFinished(50000)) {
            child.kill();
            child.waitForFinished(5000);
        }
        out.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        out.output = QString::fromUtf8(child.readAllStandardOutput());
        out.errors = QString::fromUtf8(child.readAllStandardError());
        try {
            out.report = Json::parse(readFile(reportPath).toStdString());
        } catch (const std::exception &) {
            out.report = Json();
        }
        return out;
    }

    static QString describe(const Start &start)
    {
        return QStringLiteral("exit %1\nreport: %2\nstdout:\n%3\nstderr:\n%4")
            .arg(start.exitCode)
            .arg(toQString(start.report.dump()), start.output.right(4000), start.errors.right(4000));
    }

    static bool logged(const Start &start, const QString &reporter, const QString &text)
    {
        return start.output.contains(reporter + u':' + text);
    }

    /// The sealed value of the build information in the encrypted store's file (empty: none).
    std::string sealedAppInfo() const
    {
        EncryptedLocalStorage store(storageFolder());
        test::runTask(store.init(), 15000);
        try {
            const Json file = Json::parse(readFile(preferencesPath()).toStdString());
            return file.value(toStdString(store.entryName(AppInfoDataProvider::key)), std::string());
        } catch (const std::exception &) {
            return {};
        }
    }

    /// The stored build information of the plain store, read from the file itself.
    Json plainStoredAppInfo() const
    {
        try {
            const Json file = Json::parse(readFile(preferencesPath()).toStdString());
            return Json::parse(file.at("app_info").get<std::string>());
        } catch (const std::exception &) {
            return Json();
        }
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanup() { m_dir.reset(); }

    void withoutDebugFile()
    {
        // No debug file: level none, encryption on, nothing written to the console or a log file.
        const QString missing = m_dir->filePath(QStringLiteral("no-such-debug.env"));
        const Start first = start(missing, QStringLiteral("1.0.0"));
        QVERIFY2(first.exitCode == 0 && first.report.value("ok", false), qPrintable(describe(first)));
        // Before logging is up, the debug flags report to the developer log.
        QVERIFY2(first.errors.contains(QStringLiteral(":initialization: no debug config")),
            qPrintable(describe(first)));
        QVERIFY(!first.errors.contains(QStringLiteral("setDebugMode")));
        QCOMPARE(first.report["debugLevel"].get<int>(), 0);
        QCOMPARE(first.report["encryption"].get<bool>(), true);
        QCOMPARE(first.report["storage"].get<std::string>(), std::string("encrypted"));
        QVERIFY2(!first.output.contains(QStringLiteral("set app version")), qPrintable(describe(first)));
        QVERIFY(!QDir(m_dir->filePath(QStringLiteral("home"))).exists(QStringLiteral("Documents/QEVlogs")));

        // First start: the running build's information is stored, encrypted like every entry,
        // and can be read as soon as the start-up has ended.
        QCOMPARE(first.report["appInfoAtStart"].value("version", std::string()), std::string("1.0.0"));
        QCOMPARE(first.report["appInfo"].value("version", std::string()), std::string("1.0.0"));
        QCOMPARE(first.report["appInfo"].value("name", std::string()), std::string("Quorvanta Telvano"));
        const QByteArray afterFirst = readFile(preferencesPath());
        QVERIFY(!afterFirst.isEmpty());
        const Json entries = Json::parse(afterFirst.toStdString());
        QVERIFY(entries.is_object());
        for (auto it = entries.begin(); it != entries.end(); ++it)
            QVERIFY2(toQString(it.key()).startsWith(EncryptedLocalStorage::keyPrefix), it.key().c_str());
        QVERIFY(!afterFirst.contains("app_info"));
        QVERIFY(!afterFirst.contains("Quorvanta Telvano"));

        // The window opens at the default settings' size, in English.
        QCOMPARE(first.report["window"]["width"].get<int>(), 400);
        QCOMPARE(first.report["window"]["height"].get<int>(), 710);
        QCOMPARE(first.report["window"]["title"].get<std::string>(), std::string("Quorvanta Telvano"));
        QCOMPARE(first.report["language"].get<std::string>(), std::string("en"));
        QVERIFY(first.report["root"].get<bool>());
        QVERIFY(first.report["repositories"].get<bool>());
        QVERIFY(first.report["terminates"].get<bool>());
        QVERIFY(first.report["handlerErrorReported"].get<bool>());

        const std::string sealedFirst = sealedAppInfo();
        QVERIFY(!sealedFirst.empty());

        // Second start of the same build: the build information is not written again (a write
        // would change its sealed value: every value gets a fresh IV).
        const Start second = start(missing, QStringLiteral("1.0.0"));
        QVERIFY2(second.exitCode == 0 && second.report.value("ok", false), qPrintable(describe(second)));
        QVERIFY(second.report["appInfo"] == first.report["appInfo"]);
        QCOMPARE(sealedAppInfo(), sealedFirst);

        // The first start of another build stores its information.
        const Start upgraded = start(missing, QStringLiteral("1.1.0"));
        QVERIFY2(
            upgraded.exitCode == 0 && upgraded.report.value("ok", false), qPrintable(describe(upgraded)));
        QCOMPARE(upgraded.report["appInfo"].value("version", std::string()), std::string("1.1.0"));
        QVERIFY(sealedAppInfo() != sealedFirst);
    }

    void buildInformationAndStepOrder()
    {
        // With the debug file in force the lines are written, so the steps can be watched.
        const QString debug = adminPlainDebugFile();
        const Start first = start(debug, QStringLiteral("2.0.0"));
        QVERIFY2(first.exitCode == 0 && first.report.value("ok", false), qPrintable(describe(first)));
        // The file puts the level at admin (start-up without a stored user later signs out,
        // which sets it back to none).
        QVERIFY2(first.errors.contains(QStringLiteral("setDebugMode: DebugLevel.admin")),
            qPrintable(describe(first)));
        QVERIFY(first.errors.indexOf(QStringLiteral("AppLogs:initialization"))
            > first.errors.indexOf(QStringLiteral("setDebugMode: DebugLevel.admin")));
        QCOMPARE(first.report["encryption"].get<bool>(), false);
        QCOMPARE(first.report["storage"].get<std::string>(), std::string("plain"));
        QVERIFY2(logged(first, QStringLiteral("bootstrap"), QStringLiteral("set app version")),
            qPrintable(describe(first)));
        QCOMPARE(plainStoredAppInfo().value("version", std::string()), std::string("2.0.0"));
        QVERIFY(plainStoredAppInfo() == first.report["appInfo"]);

        // The steps in their order, each awaited before the next.
        const QStringList steps { QStringLiteral("bootstrap:init"),
            QStringLiteral("AppLifecycle:initialization"), QStringLiteral("StorageChecker:ensureInitialized"),
            QStringLiteral("PreferencesLocalStorage:init"), QStringLiteral("AppVersion:initialization"),
            QStringLiteral("AppInternetConnectionChecker:initialization"),
            QStringLiteral("AppDeepLinking:initialization"), QStringLiteral("AppInfoRepository:getAppInfo"),
            QStringLiteral("bootstrap:set app version"), QStringLiteral("SettingsRepository:getSettings"),
            QStringLiteral("AppWindowManager:initialization"),
            QStringLiteral("AppWindowManager:setupWindowSize"),
            QStringLiteral("PushManager:isPlatformCompliant") };
        qsizetype previous = -1;
        for (const auto &step : steps) {
            const qsizetype at = first.output.indexOf(step);
            QVERIFY2(at >= 0, qPrintable(step + QStringLiteral(" missing\n") + describe(first)));
            QVERIFY2(at > previous, qPrintable(step + QStringLiteral(" out of order\n") + describe(first)));
            previous = at;
        }

        const Start second = start(debug, QStringLiteral("2.0.0"));
        QVERIFY2(second.exitCode == 0 && second.report.value("ok", false), qPrintable(describe(second)));
        QVERIFY(logged(second, QStringLiteral("bootstrap"), QStringLiteral("init")));
        QVERIFY2(!second.output.contains(QStringLiteral("set app version")), qPrintable(describe(second)));
        QCOMPARE(plainStoredAppInfo().value("version", std::string()), std::string("2.0.0"));

        const Start upgraded = start(debug, QStringLiteral("2.1.0"));
        QVERIFY2(
            upgraded.exitCode == 0 && upgraded.report.value("ok", false), qPrintable(describe(upgraded)));
        QVERIFY(logged(upgraded, QStringLiteral("bootstrap"), QStringLiteral("set app version")));
        QCOMPARE(plainStoredAppInfo().value("version", std::string()), std::string("2.1.0"));
    }

    void failingStepEndsTheSequence()
    {
        // The build version cannot read its build files: start-up ends at that step and no
        // later step runs, no root object is made.
        const Start started
            = start(adminPlainDebugFile(), QStringLiteral("5.0.0"), QStringLiteral("no-build-files"));
        QCOMPARE(started.exitCode, 0);
        QVERIFY2(!started.report.value("ok", true), qPrintable(describe(started)));
        QVERIFY2(
            toQString(started.report.value("error", std::string())).contains(QStringLiteral("build file")),
            qPrintable(describe(started)));
        QVERIFY(logged(started, QStringLiteral("AppVersion"), QStringLiteral("initialization")));
        for (const char *later : { "AppInternetConnectionChecker:initialization",
                 "AppDeepLinking:initialization", "set app version", "AppWindowManager:initialization" })
            QVERIFY2(!started.output.contains(QLatin1String(later)), later);
        QVERIFY(!started.report["root"].get<bool>());
        QVERIFY(!started.report["repositories"].get<bool>());
        QVERIFY(started.report["appInfo"].is_null());
    }

    void storedSettingsSizeTheWindowAndPickTheLanguage()
    {
        QVERIFY(QDir().mkpath(storageFolder()));
        Json settings = Settings().toJson();
        settings["applicationSettings"]["lang"] = "ru";
        settings["applicationSettings"]["appWidth"] = 520.0;
        settings["applicationSettings"]["appHeight"] = 640.0;
        {
            PreferencesLocalStorage store(storageFolder());
            test::runTask(store.init(), 10000);
            test::runTask(store.set(QStringLiteral("settings"), settings), 10000);
        }
        const Start started = start(adminPlainDebugFile(), QStringLiteral("3.0.0"));
        QVERIFY2(started.exitCode == 0 && started.report.value("ok", false), qPrintable(describe(started)));
        QCOMPARE(started.report["window"]["width"].get<int>(), 520);
        QCOMPARE(started.report["window"]["height"].get<int>(), 640);
        QCOMPARE(started.report["language"].get<std::string>(), std::string("ru"));
    }

    void unreadableStoreStillStarts_data()
    {
        QTest::addColumn<QString>("kind"); // what stands at the file's path
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("removed");
        QTest::newRow("preferences file is not JSON") << u"file"_qs << QByteArray("{ not json") << true;
        QTest::newRow("build information unreadable")
            << u"file"_qs << QByteArray("{\"app_info\":\"{oops\"}") << false;
        QTest::newRow("build information of another kind")
            << u"file"_qs << QByteArray("{\"app_info\":\"[1,2]\"}") << false;
        QTest::newRow("a socket in the file's place") << u"socket"_qs << QByteArray() << true;
        QTest::newRow("a pipe in the file's place") << u"fifo"_qs << QByteArray() << true;
    }

    void unreadableStoreStillStarts()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(bool, removed);
        QVERIFY(QDir().mkpath(storageFolder()));
        const QByteArray path = QFile::encodeName(preferencesPath());
        if (kind == u"file") {
            QVERIFY(writeFile(preferencesPath(), content));
        } else if (kind == u"fifo") {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            struct sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            QVERIFY(size_t(path.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
            ::close(fd);
        }
        const Start started = start(adminPlainDebugFile(), QStringLiteral("4.0.0"));
        QVERIFY2(started.exitCode == 0 && started.report.value("ok", false), qPrintable(describe(started)));
        // A file that cannot be read as the store is set aside, with a log line, and made anew.
        QCOMPARE(logged(started, QStringLiteral("StorageChecker"),
                     QStringLiteral("ensureInitialized: set the unreadable preferences file aside")),
            removed);
        const QStringList aside = QDir(storageFolder())
                                      .entryList({ QStringLiteral("shared_preferences.json.unreadable-*") },
                                          QDir::AllEntries | QDir::System | QDir::Hidden);
        QCOMPARE(aside.size(), removed ? 1 : 0);
        // Missing or unreadable counts as different: the running build's information is stored.
        QVERIFY(logged(started, QStringLiteral("bootstrap"), QStringLiteral("set app version")));
        QCOMPARE(plainStoredAppInfo().value("version", std::string()), std::string("4.0.0"));
    }

    // At the default debug level the log writes nothing: the console still says what was
    // found and where the file is kept, and the file is there, whole.
    void unreadableStoreIsToldAtTheDefaultLevel()
    {
        QVERIFY(QDir().mkpath(storageFolder()));
        QVERIFY(writeFile(preferencesPath(), QByteArray("{ not json")));
        const Start started
            = start(m_dir->filePath(QStringLiteral("no-such-debug.env")), QStringLiteral("1.0.0"));
        QVERIFY2(started.exitCode == 0 && started.report.value("ok", false), qPrintable(describe(started)));
        const QStringList aside
            = QDir(storageFolder()).entryList({ QStringLiteral("shared_preferences.json.unreadable-*") });
        QCOMPARE(aside.size(), 1);
        const QString kept = QDir(storageFolder()).filePath(aside.first());
        QCOMPARE(readFile(kept), QByteArray("{ not json"));
        QVERIFY2(started.errors.contains(QStringLiteral("kept as ") + kept), qPrintable(describe(started)));
        QVERIFY2(started.errors.contains(QStringLiteral("is no JSON")), qPrintable(describe(started)));
    }

    void keptStoreComesBackWithItsKey_data()
    {
        QTest::addColumn<bool>("cutShort"); // the file cut short (no JSON), else closed to its reader
        QTest::newRow("cut short, then mended") << true;
        QTest::newRow("no access, then given back") << false;
    }

    // Without a keyring the store's key is in a file beside it. A preferences file that cannot
    // be read is set aside with that key: the new store's key does not replace it, and the two
    // put back bring the session and the settings back.
    void keptStoreComesBackWithItsKey()
    {
        QFETCH(bool, cutShort);
        if (!cutShort && ::geteuid() == 0)
            QSKIP("the superuser reads every file");
        const QString noDebugFile = m_dir->filePath(QStringLiteral("no-such-debug.env"));
        const Start seeded = start(noDebugFile, QStringLiteral("1.0.0"), QStringLiteral("seed-session"));
        QVERIFY2(seeded.exitCode == 0 && seeded.report.value("ok", false)
                && seeded.report.value("user", Json()) == Json("olena@example.org"),
            qPrintable(describe(seeded)));
        const QString keyPath = EncryptedLocalStorage::keyFilePath(storageFolder());
        const QByteArray sound = readFile(preferencesPath());
        const QByteArray key = readFile(keyPath);
        QVERIFY(!sound.isEmpty() && !key.isEmpty());
        if (cutShort) {
            QVERIFY(writeFile(preferencesPath(), sound.left(sound.size() / 2)));
        } else {
            QVERIFY(QFile::setPermissions(preferencesPath(), QFileDevice::Permissions()));
        }

        const Start aside = start(noDebugFile, QStringLiteral("1.0.0"));
        QVERIFY2(aside.exitCode == 0 && aside.report.value("ok", false), qPrintable(describe(aside)));
        QVERIFY2(aside.report["user"].is_null(), qPrintable(describe(aside)));
        QCOMPARE(aside.report["language"].get<std::string>(), std::string("en"));
        const QDir folder(storageFolder());
        const QStringList keptFiles
            = folder.entryList({ QStringLiteral("shared_preferences.json.unreadable-*") });
        const QStringList keptKeys
            = folder.entryList({ QStringLiteral("shared_preferences.key.unreadable-*") });
        QCOMPARE(keptFiles.size(), 1);
        QCOMPARE(keptKeys.size(), 1);
        const QString keptFile = folder.filePath(keptFiles.first());
        const QString keptKey = folder.filePath(keptKeys.first());
        // The pair is named alike; the key is the old one, for its owner only; a new one serves.
        QCOMPARE(keptKeys.first().mid(int(std::strlen("shared_preferences.key"))),
            keptFiles.first().mid(int(std::strlen("shared_preferences.json"))));
        QCOMPARE(readFile(keptKey), key);
        QCOMPARE(QFile(keptKey).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(QFile::exists(keyPath));
        QVERIFY(readFile(keyPath) != key);
        // The console says how to bring them back, whatever the debug level.
        QVERIFY2(aside.errors.contains(QStringLiteral("rename %1 back to shared_preferences.json and %2 back "
                                                      "to shared_preferences.key")
                                           .arg(keptFile, keptKey)),
            qPrintable(describe(aside)));

        // The agent mends the file (or gives it back to its reader) and does what the line says.
        if (cutShort)
            QVERIFY(writeFile(keptFile, sound));
        else
            QVERIFY(QFile::setPermissions(keptFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(QFile::remove(preferencesPath()) && QFile::rename(keptFile, preferencesPath()));
        QVERIFY(QFile::remove(keyPath) && QFile::rename(keptKey, keyPath));
        const Start back = start(noDebugFile, QStringLiteral("1.0.0"));
        QVERIFY2(back.exitCode == 0 && back.report.value("ok", false), qPrintable(describe(back)));
        QVERIFY2(back.report.value("user", Json()) == Json("olena@example.org"), qPrintable(describe(back)));
        QCOMPARE(back.report["language"].get<std::string>(), std::string("uk"));
        QVERIFY(folder.entryList({ QStringLiteral("shared_preferences.*.unreadable-*") }).isEmpty());
    }

    void failingStartUpEndsTheProgram()
    {
        // The program itself, with a folder where its preferences file belongs: the folder is
        // not the store's to delete, so the start-up cannot go on and the program says why.
        const QString home = m_dir->filePath(QStringLiteral("home"));
        const QString runtime = m_dir->filePath(QStringLiteral("runtime"));
        const QString dataHome = home + QStringLiteral("/.local/share");
        const QString blocked
            = dataHome + QStringLiteral("/Quorvanta/Quorvanta Telvano/shared_preferences.json");
        QVERIFY(QDir().mkpath(blocked + QStringLiteral("/something")));
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(
            runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name :
            { "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "QV_EXTRA_CA_CERTS" })
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QV_APP_PATH), {});
        QVERIFY(program.waitForStarted(10000));
        const bool ended = program.waitForFinished(30000);
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(ended, qPrintable(errors.right(2000)));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(errors.contains(QStringLiteral("Quorvanta Telvano cannot start: ") + blocked),
            qPrintable(errors.right(2000)));
        QVERIFY(QDir(blocked).exists(QStringLiteral("something")));
        // Nobody holds the link socket: a later launch becomes the running instance itself.
        QLocalSocket links;
        links.connectToServer(
            QDir(runtime).filePath(QStringLiteral("quorvanta-telvano-%1.links").arg(::getuid())));
        QVERIFY(!links.waitForConnected(1000));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], kChildFlag) == 0)
        return runStartupChild(argc, argv);
    QGuiApplication app(argc, argv);
    TestBackendStartup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup_steps.moc"
