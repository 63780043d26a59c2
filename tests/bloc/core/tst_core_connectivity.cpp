// Connectivity as the running application sees it: the reachability checker probes the
// local service, which is stopped and started again; the main page's controller drops and
// re-opens the event channels and runs the requests of a return again.

#include "app/app_internet_connection_checker.h"
#include "app/app_routes.h"
#include "bloc/provider/app_context.h"
#include "repositories/app_info_repository.h"
#include "repositories/call_history_repository.h"
#include "repositories/clients_on_site_repository.h"
#include "repositories/contact_book_repository.h"
#include "support/core_harness.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"
#include "support/pulse_server.h"

#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

class TstCoreConnectivity : public QObject
{
    Q_OBJECT

private:
    PulseServer m_pulse;
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    std::unique_ptr<CoreHarness> m_core;

    CoreHarness &core() const { return *m_core; }
    int rpcCount(const char *method) { return int(m_service.rpcCalls(QString::fromLatin1(method)).size()); }
    int restCount(const char *verb, const char *path)
    {
        int count = 0;
        for (const auto &request : m_service.requests()) {
            if (request.value("method", std::string()) == verb
                && request.value("path", std::string()).rfind(path, 0) == 0)
                ++count;
        }
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        // The internet is the local service here.
        appInternetChecker.setProbes(
            { ReachabilityProbe { QHostAddress::LocalHost, m_service.port() } }, 500ms, 200ms);
        appInternetChecker.setFollowSystemNetwork(false);
        runTask(appInternetChecker.ensureInitialized());
    }

    // A harness goes before the context it was made on, whatever way its test ended.
    void cleanup()
    {
        m_core.reset();
        m_env.clear();
    }

    void cleanupTestCase()
    {
        m_core.reset();
        m_service.stop();
        m_pulse.stop();
    }

    void theCachesAreFilledOnceTheInternetIsThere()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        // The caches' clocks stand still: what was fetched stays fresh for the pages.
        const CacheClock::TimePoint frozen = CacheClock::systemNow();
        auto *history = m_env.context->repository<CallHistoryRepository>();
        auto *visitors = m_env.context->repository<ClientsOnSiteRepository>();
        auto *contactBook = m_env.context->repository<ContactBookRepository>();
        history->setClock([frozen] { return frozen; });
        visitors->setClock([frozen] { return frozen; });
        QVERIFY(!contactBook->cachedContactBook());
        m_core = std::make_unique<CoreHarness>(*m_env.context);
        core().start();

        // Nobody opened a page: the main page's controller asked for all of it.
        QVERIFY(CoreHarness::settleUntil([this] { return restCount("GET", "/api/calls/list") >= 1; }));
        QVERIFY(CoreHarness::settleUntil([this] { return rpcCount("getDataForMissedCallsForQEV") >= 1; }));
        QVERIFY(CoreHarness::settleUntil([this] { return rpcCount("getRealtimeUsers") >= 1; }));
        QVERIFY(CoreHarness::settleUntil([this] { return rpcCount("getCustomStatuses") >= 1; }));
        QVERIFY(
            CoreHarness::settleUntil([contactBook] { return contactBook->cachedContactBook().has_value(); }));
        QVERIFY(rpcCount("getProjectStaffList") >= 1);
        QVERIFY(restCount("GET", "/minicrm/contacts") >= 1);
        QVERIFY(!contactBook->cachedContactBook()->employees().isEmpty());

        // The pages then open on the held lists without asking again.
        const Json before = m_service.requests();
        const QList<ClientOnSite> onSite = runTask(visitors->getCachedClientsOnSite());
        const QList<MissedCall> missed = runTask(history->getCachedMissedCallsList());
        const QList<MyCall> mine = runTask(history->getCachedMyCallsList());
        const ContactBookResult book = runTask(contactBook->getCachedContactBookData());
        QVERIFY(!onSite.isEmpty());
        QVERIFY(!mine.isEmpty());
        QVERIFY(!book.contactBook.employees().isEmpty());
        Q_UNUSED(missed);
        CoreHarness::settle(100);
        QCOMPARE(m_service.requests().size(), before.size());
        m_core.reset();
        m_env.clear();
    }

    // The main page's dialogs are the controller's requests to the application's navigator,
    // carried out after the frame: the lost-connection dialog once per loss; when the internet
    // is back a close confirmation still open is cancelled and closed, then the dialog alone
    // (not the page pushed above it).
    void theDialogsFollowTheConnection()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        AppNavigator &navigator = m_env.context->navigator();
        navigator.replaceAll(AppRoutes::core);
        m_core = std::make_unique<CoreHarness>(*m_env.context);
        core().start();
        const auto shows = [&navigator](const QStringList &names) {
            return CoreHarness::settleUntil([&] { return navigator.names() == names; });
        };

        core().bloc()->onWindowClose();
        QVERIFY(shows({ AppRoutes::core, AppRoutes::closeAppDialog }));
        core().bloc()->onInternetOffline();
        QVERIFY(shows({ AppRoutes::core, AppRoutes::closeAppDialog, AppRoutes::lostConnectionDialog }));
        navigator.push(AppRoutes::call);
        core().bloc()->onInternetOffline();
        CoreHarness::settle(20);
        QCOMPARE(navigator.names(),
            (QStringList { AppRoutes::core, AppRoutes::closeAppDialog, AppRoutes::lostConnectionDialog,
                AppRoutes::call }));
        core().bloc()->onInternetOnline();
        QVERIFY(shows({ AppRoutes::core, AppRoutes::call }));
        QVERIFY(!core().state().closeWindows);

        // Closed by the agent, the dialog stays closed while the internet stays away.
        navigator.popToFirst();
        core().bloc()->onInternetOffline();
        QVERIFY(shows({ AppRoutes::core, AppRoutes::lostConnectionDialog }));
        navigator.pop();
        core().bloc()->onInternetOffline();
        CoreHarness::settle(20);
        QCOMPARE(navigator.names(), QStringList { AppRoutes::core });
        core().bloc()->onInternetOnline();
        QVERIFY(CoreHarness::settleUntil([this] { return core().state().isInternetAvailable; }));
        CoreHarness::settle(20);
        QCOMPARE(navigator.names(), QStringList { AppRoutes::core });
    }

    void theServiceGoesAndComesBack()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        // The start-up stores the running build's identity; the version check sends it.
        const AppInfo build { QStringLiteral("Quorvanta Telvano"), QStringLiteral("1.0.0"),
            QStringLiteral("main"), QStringLiteral("abc1234"), QStringLiteral("windows") };
        runTask(m_env.context->repository<AppInfoRepository>()->setAppInfo(build));
        m_core = std::make_unique<CoreHarness>(*m_env.context);
        core().adjust
            = [](CoreEnvironment &env) { env.isOnline = [] { return appInternetChecker.isOnline(); }; };
        core().start();
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));
        QVERIFY(m_service.waitForChannels(QStringLiteral("chat"), 1));
        core().timers.advance(1s);
        QVERIFY(CoreHarness::settleUntil([this] { return rpcCount("checkVersion") >= 1; }));
        QVERIFY(core().state().isInternetAvailable);
        const int loadsBefore = core().powerDialerLoads;

        m_service.stop();
        QVERIFY(CoreHarness::settleUntil([this] { return !core().state().isInternetAvailable; }, 10000));

        QVERIFY2(m_service.restart(), qPrintable(m_service.errorText()));
        QVERIFY(CoreHarness::settleUntil([this] { return core().state().isInternetAvailable; }, 10000));
        // The reload of a return: both channels, the badge, the version check, the statistics
        // marker, the actual status and the power dialer.
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));
        QVERIFY(m_service.waitForChannels(QStringLiteral("chat"), 1));
        core().timers.advance(1s);
        QVERIFY(CoreHarness::settleUntil([this] { return rpcCount("checkVersion") >= 1; }));
        QVERIFY(CoreHarness::settleUntil([this] { return rpcCount("setTelvanoCallStatisticsRedis") >= 1; }));
        QVERIFY(CoreHarness::settleUntil([this] { return rpcCount("getActualSipStatus") >= 1; }));
        QVERIFY(CoreHarness::settleUntil([this] { return core().state().messengersBadge() == 5; }));
        QVERIFY(core().powerDialerLoads > loadsBefore);

        // Frames of the returned service reach the controller.
        core().coreEvents.clear();
        QCOMPARE(m_service.sendEvent(
                     QStringLiteral("chat"), parseJson(QByteArray(R"({"event":"new_dialog_vesk"})"))),
            1);
        QVERIFY(CoreHarness::settleUntil([this] { return core().coreEvents.size() == 1; }));
        m_core.reset();
        m_env.clear();
    }
};

QTEST_GUILESS_MAIN(TstCoreConnectivity)
#include "tst_core_connectivity.moc"
