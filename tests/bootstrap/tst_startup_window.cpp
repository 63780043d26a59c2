// The start-up sequence as the program runs it, with the real root window (offscreen) and
// the local service: the window hidden or minimised reaches the lifecycle listeners as
// hidden, dates follow the stored language on a system set to another locale, and network
// changes ask the service for the public address.
//
// This program runs on a German system locale (set in main) with the program's language
// stored as Russian.
#include "app/app_debug.h"
#include "app/app_deep_linking.h"
#include "app/app_deep_linking_channel.h"
#include "app/app_internet_connection_checker.h"
#include "app/app_lifecycle.h"
#include "app/app_window_manager.h"
#include "bootstrap/bootstrap.h"
#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "models/settings/settings.h"
#include "services/helpers/transformer_helper.h"
#include "support/dbus_session.h"
#include "support/local_service_fixture.h"
#include "ui/translation/app_translations.h"

#include <QFile>
#include <QGuiApplication>
#include <QJSValue>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <unistd.h>

Q_IMPORT_QML_PLUGIN(TelvanoPlugin)

using namespace std::chrono_literals;

namespace qv {

class TstDesktopStartup : public QObject
{
    Q_OBJECT

private:
    test::LocalServiceFixture m_service;
    QTemporaryDir m_dir;
    std::unique_ptr<AppDeepLinkingChannel> m_links;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<Bootstrap> m_bootstrap;

    QString storageFolder() const { return m_dir.filePath(QStringLiteral("support")); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        // The store (encrypted, as without a debug file) holds the settings of an agent who
        // reads the program in Russian.
        appDebug.setDebugFilePath(m_dir.filePath(QStringLiteral("no-debug.env")));
        {
            EncryptedLocalStorage store(storageFolder());
            test::runTask(store.init());
            Settings::Changes russian;
            russian.applicationSettings
                = ApplicationSettings(ApplicationSettings::Fields { true, u"ru"_qs, 400, 710 });
            test::runTask(store.set(SettingsDataProvider::key, Settings().copyWith(russian).toJson()));
        }
        // Reachability is probed on 127.0.0.1 only; network changes come from the test.
        appInternetChecker.setProbes(
            { ReachabilityProbe { QHostAddress::LocalHost, test::closedPort() } }, 500ms, 1h);
        appInternetChecker.setFollowSystemNetwork(false);
        // As main() sets up the link stream.
        m_links = std::make_unique<AppDeepLinkingChannel>(m_dir.filePath(QStringLiteral("links")));
        QVERIFY(m_links->listen());
        appDeepLinking.setChannel(m_links.get());

        m_engine = std::make_unique<QQmlApplicationEngine>();
        // The program finds its QML module beside its executable; this one is elsewhere.
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_bootstrap = std::make_unique<Bootstrap>(m_engine.get(), Bootstrap::Options { storageFolder() });
        test::runTask(m_bootstrap->run(), 60000);
        QVERIFY(m_bootstrap->root());
        QVERIFY(appWindowManager.window());
        QVERIFY(QTest::qWaitForWindowExposed(appWindowManager.window()));
    }

    void cleanupTestCase()
    {
        m_bootstrap.reset();
        m_engine.reset();
    }

    void hiddenOrMinimisedWindowIsHidden()
    {
        QQuickWindow *window = appWindowManager.window();
        QStringList seen;
        auto listener = std::make_shared<AppLifecycleListener>(
            AppLifecycleListener { [&seen] { seen << u"detached"_qs; }, [&seen] { seen << u"resumed"_qs; },
                [&seen] { seen << u"inactive"_qs; }, [&seen] { seen << u"hidden"_qs; },
                [&seen] { seen << u"paused"_qs; } });
        appLifecycle.addListener(listener);

        window->hide();
        QTRY_COMPARE_WITH_TIMEOUT(seen, QStringList { u"hidden"_qs }, 5000);
        QCOMPARE(appLifecycle.currentState(), AppLifecycleState::hidden);
        window->show();
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 5000);
        QVERIFY(seen.last() != u"hidden"_qs);

        window->showMinimized();
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 3, 5000);
        QCOMPARE(seen.last(), u"hidden"_qs);
        QVERIFY(!appLifecycle.isResumed());
        window->showNormal();
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 4, 5000);
        QVERIFY(seen.last() != u"hidden"_qs);
        appLifecycle.removeListener(listener);
    }

    // A Russian program on a German system writes "07 мар. 2025", not "07 März 2025".
    void datesFollowTheProgramsLanguage()
    {
        QCOMPARE(QLocale::system().language(), QLocale::German);
        QCOMPARE(appTranslations.language(), u"ru"_qs);
        QCOMPARE(QLocale().language(), QLocale::Russian);
        const QDateTime march7(QDate(2025, 3, 7), QTime(12, 0));
        const QLocale russian(QLocale::Russian);
        const QString written = TransformerHelper::prettyDateTransformer(march7.toSecsSinceEpoch());
        QCOMPARE(written, russian.toString(march7, u"dd MMM yyyy"_qs));
        QVERIFY2(!written.contains(u"Mär"_qs), qPrintable(written));
        const QString withTime = TransformerHelper::prettyDateTransformer(
            march7.toSecsSinceEpoch(), u" dd MMM yyyy  HH:mm:ss"_qs);
        QCOMPARE(withTime, russian.toString(march7, u" dd MMM yyyy  HH:mm:ss"_qs));

        // The views' engine formats dates the same way.
        const QJSValue fromQml
            = m_engine->evaluate(u"new Date(2025, 2, 7).toLocaleDateString(Qt.locale(), "
                                 u"'dd MMMM yyyy') + '|' + Qt.locale().name + '|' + Qt.uiLanguage"_qs);
        QVERIFY2(!fromQml.isError(), qPrintable(fromQml.toString()));
        QCOMPARE(
            fromQml.toString(), russian.toString(QDate(2025, 3, 7), u"dd MMMM yyyy"_qs) + u"|ru_RU|ru"_qs);
    }

    // Two network changes with different public addresses reported by the service.
    void publicAddressChangeIsNoticed()
    {
        int ipChanged = 0;
        int network = 0;
        auto listener = std::make_shared<InternetConnectionListener>(InternetConnectionListener {
            [] {}, [] {}, [&ipChanged] { ++ipChanged; }, [&network] { ++network; } });
        appInternetChecker.addListener(listener);
        QVERIFY(m_service.setFault(QStringLiteral("getClientIP"), Json { { "result", "203.0.113.7" } }));
        test::runTask(appInternetChecker.onNetworkChange({ u"ConnectivityResult.ethernet"_qs }));
        QCOMPARE(appInternetChecker.currentIp(), std::optional<QString>(u"203.0.113.7"_qs));
        QVERIFY(m_service.setFault(
            QStringLiteral("getClientIP"), Json { { "result", "198.51.100.4, 10.0.0.1" } }));
        test::runTask(appInternetChecker.onNetworkChange({ u"ConnectivityResult.wifi"_qs }));
        QCOMPARE(appInternetChecker.currentIp(), std::optional<QString>(u"198.51.100.4"_qs));
        QCOMPARE(ipChanged, 1);
        QCOMPARE(network, 2);
        appInternetChecker.removeListener(listener);
    }
};

} // namespace qv

int main(int argc, char *argv[])
{
    // A desktop whose own language is German. Qt reads the system locale once, possibly
    // before main(), so the program starts itself again with it.
    if (qgetenv("LC_ALL") != "de_DE.UTF-8") {
        qputenv("LC_ALL", "de_DE.UTF-8");
        qputenv("LANG", "de_DE.UTF-8");
        ::execv("/proc/self/exe", argv);
        return 127;
    }
    // The store's key goes to a keyring of this program's own on a bus of its own: the
    // session bus of the run would start the machine user's keyring, or none, or prompt.
    qv::test::DBusSession bus;
    qv::test::KeyringDaemon keyring;
    QString error;
    if (!bus.start(&error)) {
        qCritical("cannot start a session bus: %s", qPrintable(error));
        return 1;
    }
    bus.exportAddress();
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
    qputenv("XDG_RUNTIME_DIR", keyring.runtimeDir().toUtf8());
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Quorvanta Telvano"));
    QGuiApplication::setOrganizationName(QStringLiteral("Quorvanta"));
    if (!keyring.start(bus, &error)) {
        qCritical("cannot start the Secret Service: %s", qPrintable(error));
        return 1;
    }
    int failures = 0;
    {
        qv::TstDesktopStartup test;
        failures = QTest::qExec(&test, argc, argv);
    }
    keyring.stop();
    bus.stop();
    return failures;
}

#include "tst_startup_window.moc"
