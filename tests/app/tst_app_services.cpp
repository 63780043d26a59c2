// Lifecycle, connectivity (probes on 127.0.0.1 only), build version, main window and the
// platform placeholders.

#include "app/app_internet_connection_checker.h"
#include "app/app_lifecycle.h"
#include "app/app_version.h"
#include "app/app_window_manager.h"
#include "app/mobile_call_screen/app_mobile_call_screen.h"
#include "app/permissions/app_permissions_manager.h"
#include "app/push_managers/app_push_manager.h"
#include "app/window_host/tools.h"
#include "data_providers/api_data_providers/backend_client_ip_source.h"
#include "support/local_service_fixture.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace qv {

namespace {

using qv::test::closedPort;

// Running totals that watcherTellsListeners() compares after each step. Its listener's callbacks
// hold a reference to the object, so the listener has to be removed before the object goes out of
// scope.
struct Counts
{
    int online = 0;
    int offline = 0;
    int ipChanged = 0;
    int network = 0;
};

} // namespace

// Checks the application's global service objects against local sockets, temporary files and real
// windows. Those objects outlive each test, so tests remove their listeners and detach their
// windows before returning. Qt Test runs the slots in declaration order, and some rely on it: the
// checks of an uninitialised connection checker and window manager must come before the first
// ensureInitialized() call on that object.
class TstDesktopServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lifecycleGuardsEachListener()
    {
        QStringList seen;
        auto failing = std::make_shared<AppLifecycleListener>();
        // This listener is registered first and throws, so the second one hears "resumed" only if
        // delivery catches the failure and carries on.
        failing->onResumed = [] { throw std::runtime_error("listener failure"); };
        // The callbacks are matched by position: detached, resumed, inactive, hidden, paused. Each
        // records its own name, so a call to the wrong slot shows up in the list.
        auto second = std::make_shared<AppLifecycleListener>(
            AppLifecycleListener { [&seen] { seen << u"detached"_qs; }, [&seen] { seen << u"resumed"_qs; },
                [&seen] { seen << u"inactive"_qs; }, [&seen] { seen << u"hidden"_qs; },
                [&seen] { seen << u"paused"_qs; } });
        appLifecycle.addListener(failing);
        appLifecycle.addListener(second);
        // A null listener is ignored, so the count stays at two.
        appLifecycle.addListener(nullptr);
        QCOMPARE(appLifecycle.listenerCount(), 2);
        appLifecycle.didChangeAppLifecycleState(AppLifecycleState::resumed);
        // The first listener has no callback for this state, so this step also covers delivery to
        // an empty callback.
        appLifecycle.didChangeAppLifecycleState(AppLifecycleState::hidden);
        QCOMPARE(seen, QStringList({ u"resumed"_qs, u"hidden"_qs }));
        QVERIFY(!appLifecycle.isResumed());
        appLifecycle.removeListener(std::make_shared<AppLifecycleListener>()); // never added
        QCOMPARE(appLifecycle.listenerCount(), 2);
        appLifecycle.removeListener(failing);
        appLifecycle.removeListener(second);
        QCOMPARE(appLifecycle.listenerCount(), 0);
    }

    void listenersCannotChangeDuringDelivery()
    {
        int calls = 0;
        auto listener = std::make_shared<AppLifecycleListener>();
        // The lambda holds a shared pointer to the listener that stores it. This ownership cycle
        // keeps the listener alive until the callback is cleared at the end of the test.
        listener->onPaused = [&calls, listener] {
            ++calls;
            // Adding the listener again from inside its own callback must neither register it
            // twice nor cause a second call: both counts are one afterwards.
            appLifecycle.addListener(listener);
        };
        appLifecycle.addListener(listener);
        appLifecycle.didChangeAppLifecycleState(AppLifecycleState::paused);
        QCOMPARE(calls, 1);
        QCOMPARE(appLifecycle.listenerCount(), 1);
        appLifecycle.removeListener(listener);
        // Clearing the callback breaks the ownership cycle; otherwise the listener would never be
        // freed.
        listener->onPaused = nullptr;
    }

    void hiddenWindowDeliversHidden()
    {
        QStringList seen;
        auto listener = std::make_shared<AppLifecycleListener>(
            AppLifecycleListener { [&seen] { seen << u"detached"_qs; }, [&seen] { seen << u"resumed"_qs; },
                [&seen] { seen << u"inactive"_qs; }, [&seen] { seen << u"hidden"_qs; },
                [&seen] { seen << u"paused"_qs; } });
        QCoro::waitFor(appLifecycle.ensureInitialized());
        QQuickWindow window;
        window.show();
        appLifecycle.attachWindow(&window);
        // The state is set to resumed before the listener is added, so that hiding the window is a
        // real change and the recorded list starts empty.
        appLifecycle.didChangeAppLifecycleState(AppLifecycleState::resumed);
        appLifecycle.addListener(listener);
        window.hide();
        // The whole list is compared, so an extra state delivered before "hidden" would fail the
        // test. The macro keeps the event loop running while it waits, for up to five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(seen, QStringList { u"hidden"_qs }, 5000);
        appLifecycle.removeListener(listener);
        // The window is a local object and the lifecycle object is global, so it is detached
        // before it is destroyed.
        appLifecycle.attachWindow(nullptr);
    }

    void residentMemoryIsRead()
    {
        const ResidentMemory own = readResidentMemory();
        QVERIFY(own.current > 0 && own.peak >= own.current);
        QTemporaryDir dir;
        QFile status(dir.filePath(u"status"_qs));
        QVERIFY(status.open(QIODevice::WriteOnly));
        // The peak (VmHWM) stands before the current size (VmRSS), and both are padded with a tab
        // and spaces, so values must be found by label. The kB figures become bytes: 1024 kB gives
        // 1024 * 1024 = 1048576.
        status.write("Name:\ttest\nVmHWM:\t  2048 kB\nVmRSS:\t  1024 kB\n");
        status.close();
        const ResidentMemory read = readResidentMemory(status.fileName());
        QCOMPARE(read.current, qint64(1024 * 1024));
        QCOMPARE(read.peak, qint64(2048 * 1024));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, readResidentMemory(dir.filePath(u"missing"_qs)));
        // Nothing is compared here; the call only has to return without throwing.
        appLifecycle.didHaveMemoryPressure();
    }

    void probesRaceToTheFirstConnection()
    {
        QTcpServer open;
        // Port 0 lets the system choose a free port, which serverPort() then reports.
        QVERIFY(open.listen(QHostAddress::LocalHost, 0));
        const quint16 closed = closedPort();
        // The refusing address comes first: one failed probe must not settle the answer while
        // another can still connect.
        ReachabilityChecker onlyOneAnswers(
            { { QHostAddress::LocalHost, closed }, { QHostAddress::LocalHost, open.serverPort() } },
            std::chrono::seconds(2));
        QVERIFY(QCoro::waitFor(onlyOneAnswers.hasConnection()));
        ReachabilityChecker noneAnswers(
            { { QHostAddress::LocalHost, closed }, { QHostAddress::LocalHost, closedPort() } },
            std::chrono::seconds(2));
        QVERIFY(!QCoro::waitFor(noneAnswers.hasConnection()));
        // Only the number of default probes is checked. They are not run, so the test stays on the
        // local machine.
        QVERIFY(AppInternetConnectionChecker::defaultProbes().size() == 4);
    }

    void statusIsDeliveredOnlyOnChange()
    {
        // The port number is kept because a server opens on this same port later, turning the same
        // probe from failing to succeeding.
        const quint16 port = closedPort();
        ReachabilityChecker checker(
            { { QHostAddress::LocalHost, port } }, std::chrono::seconds(2), std::chrono::milliseconds(100));
        QSignalSpy spy(&checker, &ReachabilityChecker::statusChanged);
        checker.subscribe();
        // The first result counts as a change even though it is "disconnected", so one signal is
        // expected before any server exists.
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 5000);
        QCOMPARE(spy[0][0].value<InternetStatus>(), InternetStatus::disconnected);
        // With a check every 100 ms, 400 ms leaves room for about four more failures, none of
        // which may emit a signal.
        QTest::qWait(400); // several more failing checks
        QCOMPARE(spy.size(), 1);
        QTcpServer server;
        // Listening is enough for the probe to connect, because the system completes the handshake
        // without the test accepting the connection.
        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 5000);
        QCOMPARE(spy[1][0].value<InternetStatus>(), InternetStatus::connected);
        checker.unsubscribe();
        QCOMPARE(checker.subscribers(), 0);
    }

    // The public address comes from the service's client-address call, through the source
    // that the start-up hands the watcher.
    void watcherTellsListeners()
    {
        QVERIFY(!QCoro::waitFor(appInternetChecker.isOnline())); // before initialisation: no probe
        test::LocalServiceFixture service;
        QVERIFY2(service.start(), qPrintable(service.errorText()));
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        // Probes, network following and the address source are all set before ensureInitialized().
        // The refusing probe again comes first, so being online depends on the second one.
        appInternetChecker.setProbes(
            { { QHostAddress::LocalHost, closedPort() }, { QHostAddress::LocalHost, server.serverPort() } },
            std::chrono::seconds(2), std::chrono::milliseconds(200));
        // The steps below call onNetworkChange() by hand, and their exact totals hold only if no
        // other network event is counted.
        appInternetChecker.setFollowSystemNetwork(false);
        appInternetChecker.setClientIpSource(std::make_shared<BackendClientIpSource>());
        Counts counts;
        auto listener = std::make_shared<InternetConnectionListener>(
            InternetConnectionListener { [&counts] { ++counts.online; }, [&counts] { ++counts.offline; },
                [&counts] { ++counts.ipChanged; }, [&counts] { ++counts.network; } });
        auto failing = std::make_shared<InternetConnectionListener>();
        // Registered ahead of the counting listener, so its exception must not stop the online
        // count from reaching one.
        failing->onInternetOnline = [] { throw std::runtime_error("listener failure"); };
        failing->onNetworkChanged = [] {};
        appInternetChecker.addListener(failing);
        appInternetChecker.addListener(listener);
        QCoro::waitFor(appInternetChecker.ensureInitialized());
        QTRY_COMPARE_WITH_TIMEOUT(counts.online, 1, 5000);
        QVERIFY(QCoro::waitFor(appInternetChecker.isOnline()));

        // Network changes: first address, the same one first in a list, a new address, a
        // failure, none, and a new address after none.
        const QList<std::tuple<Json, int, int>> steps {
            { Json { { "result", "203.0.113.1" } }, 0, 1 },
            { Json { { "result", "203.0.113.1, 10.0.0.1" } }, 0, 2 },
            { Json { { "result", "203.0.113.2" } }, 1, 3 },
            { Json { { "httpStatus", 503 } }, 1, 4 },
            { Json { { "result", nullptr } }, 1, 5 },
            { Json { { "result", "203.0.113.3" } }, 1, 6 },
        };
        for (const auto &[fault, ipChanged, network] : steps) {
            QVERIFY(service.setFault(QStringLiteral("getClientIP"), fault));
            test::runTask(appInternetChecker.onNetworkChange({ u"ConnectivityResult.wifi"_qs }));
            QCOMPARE(counts.ipChanged, ipChanged);
            QCOMPARE(counts.network, network);
        }
        // The last address is stored even though it was not announced as a change.
        QCOMPARE(appInternetChecker.currentIp(), std::optional<QString>(u"203.0.113.3"_qs));
        // Six steps make six lookups, the failed one and the empty one included.
        QCOMPARE(service.rpcCalls(QStringLiteral("getClientIP")).size(), std::size_t(6));
        appInternetChecker.removeListener(listener);
        appInternetChecker.removeListener(failing);
    }

    void buildVersionTexts()
    {
        QTemporaryDir dir;
        QFile branch(dir.filePath(u"git.branch"_qs));
        QVERIFY(branch.open(QIODevice::WriteOnly));
        // The files end in a newline, which must not appear in the texts expected below.
        branch.write("release/2.0\n");
        branch.close();
        QFile commit(dir.filePath(u"git.commit"_qs));
        QVERIFY(commit.open(QIODevice::WriteOnly));
        commit.write("0123456789abcdef0123456789abcdef01234567\n");
        commit.close();
        // The prefix is given with its trailing slash so that prefix plus file name forms a full
        // path. It has to be set before ensureInitialized() reads the files.
        appVersion.setBuildFilesPrefix(dir.path() + u'/');
        QCoro::waitFor(appVersion.ensureInitialized());
        QVERIFY(appVersion.isInitialized());
        const AppInfo info = *appVersion.appInfo();
        QCOMPARE(info.branch, u"release/2.0"_qs);
        QCOMPARE(info.commit, u"0123456789abcdef0123456789abcdef01234567"_qs);
        QCOMPARE(info.platform, u"windows"_qs);
        // The version is the one main() sets, and the name is that of the test executable, so
        // renaming the target changes these expected texts.
        QCOMPARE(appVersion.fullName(),
            u"windows tst_app_services 3.1.4 release/2.0 0123456789abcdef0123456789abcdef01234567"_qs);
        // The short form turns "windows" into "W" and cuts the 40-digit commit to its first seven
        // digits, 0123456.
        QCOMPARE(appVersion.sipFullName(), u"W tst_app_services 3.1.4 release/2.0 0123456"_qs);
        QCOMPARE(appVersion.sipUserAgent(), u"JsSIP W tst_app_services 3.1.4 release/2.0 0123456"_qs);
        QVERIFY(appVersion.asJson() == info.toJson());
    }

    void windowBeforeInitialisationDoesNothing()
    {
        QCOMPARE(appWindowManager.getSize(), std::nullopt);
        appWindowManager.setAlwaysOnTop(false);
        // Without a window the request is dropped rather than remembered, which is why the flag
        // still reads false.
        appWindowManager.setPreventClose(true);
        QVERIFY(!appWindowManager.isPreventClose());
    }

    void windowSizeLimitsAndCloseInterception()
    {
        QQuickWindow window;
        appWindowManager.attachWindow(&window);
        QCoro::waitFor(appWindowManager.ensureInitialized());
        // The test never shows the window itself, so its becoming visible is the work of this
        // call. The first field, true, is the always-on-top setting checked below.
        appWindowManager.setupWindowSize(
            ApplicationSettings(ApplicationSettings::Fields { true, u"en"_qs, 320, 568 }));
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000);
        QCOMPARE(window.size(), QSize(320, 568));
        QCOMPARE(window.minimumSize(), QSize(320, 568));
        QCOMPARE(window.maximumSize(), QSize(600, 800));
        QVERIFY(window.flags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(window.title(), u"Quorvanta Telvano"_qs);
        QCOMPARE(appWindowManager.getSize(), std::optional<QSize>(QSize(320, 568)));

        appWindowManager.setupWindowSize(
            ApplicationSettings(ApplicationSettings::Fields { false, u"en"_qs, 2000, 100 }));
        // The requested 2000 x 100 is clamped on each side separately: the width drops to the
        // maximum of 600 and the height rises to the minimum of 568.
        QCOMPARE(window.size(), QSize(600, 568));
        QVERIFY(!(window.flags() & Qt::WindowStaysOnTopHint));
        appWindowManager.setAlwaysOnTop(true);
        QVERIFY(window.flags() & Qt::WindowStaysOnTopHint);

        QSignalSpy closeRequests(&appWindowManager, &AppWindowManager::closeRequested);
        appWindowManager.setPreventClose(true);
        // While closing is prevented, the close attempt is turned into one closeRequested signal
        // and the window stays visible.
        window.close();
        QCOMPARE(closeRequests.size(), 1);
        QVERIFY(window.isVisible());
        appWindowManager.setPreventClose(false);
        appWindowManager.close();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
        // The permitted close emits no further request, so the total is still one.
        QCOMPARE(closeRequests.size(), 1);
        appWindowManager.attachWindow(nullptr);
    }

    void placeholdersAnswerNothing()
    {
        QVERIFY(!appPushManager.isPlatformCompliant());
        QCoro::waitFor(appPushManager.ensureInitialized());
        // The platform is not compliant, so ensureInitialized() completes but leaves the manager
        // uninitialised.
        QVERIFY(!appPushManager.isInitialized());
        QCOMPARE(QCoro::waitFor(appPushManager.getPushToken()), std::nullopt);
        QVERIFY(QCoro::waitFor(appPermissionsManager.check()) == AppPermissions {});
        QVERIFY(!QCoro::waitFor(appPermissionsManager.request()));
        QVERIFY(!QCoro::waitFor(appPermissionsManager.requestForDebug()));
        QVERIFY(!QCoro::waitFor(appPermissionsManager.isContactsAllowed()));
        QVERIFY(!appMobileCallScreen.isPlatformCompliant());
        QCoro::waitFor(appMobileCallScreen.acceptIncomingCall(u"7"_qs, u"100"_qs));
        QCoro::waitFor(appMobileCallScreen.endAllCalls());
        // The second round shows that the call fails the same way each time, not just on first
        // use.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The exception appears when the task is awaited, so a small coroutine catches it and
            // returns its text. If nothing were thrown, the empty string would fail the
            // comparison.
            auto request = []() -> QCoro::Task<QString> {
                try {
                    co_await Tools::requestUseFullScreen();
                } catch (const UnsupportedMethodError &error) {
                    co_return QString::fromUtf8(error.what());
                }
                co_return QString();
            };
            QCOMPARE(QCoro::waitFor(request()), u"requestUseFullScreen() has not been implemented."_qs);
        }
    }
};

} // namespace qv

int main(int argc, char *argv[])
{
    // The tests create QQuickWindow objects, which need a QGuiApplication to exist first.
    QGuiApplication app(argc, argv);
    // buildVersionTexts() expects exactly this version, so it must be set before the tests run.
    QCoreApplication::setApplicationVersion(QStringLiteral("3.1.4"));
    qv::TstDesktopServices test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_services.moc"
