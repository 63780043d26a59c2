// The main page's controller over the application's repositories and the local service:
// construction by the main page's route, connectivity, the agent's status with its
// do-not-disturb timer, wrap-up after a conversation, the wrap-up settings the service
// pushes, the TURN upkeep, the version check and closing the window.

#include "app/desktop_sleep_helper.h"
#include "app/notifications/freedesktop_notifications_manager.h"
#include "bloc/core/core_status.h"
#include "bloc/core/core_view_rules.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/app_info_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"
#include "support/core_harness.h"
#include "support/core_unit_rig.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/demo_sign_in.h"
#include "support/desktop_peers.h"
#include "support/local_service_fixture.h"
#include "support/manual_timer_source.h"
#include "support/pulse_server.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(qv::AppStatus)

class TstCoreStatus : public QObject
{
    Q_OBJECT

private:
    // The controller reads the audio devices at start; without any it forces do-not-disturb.
    PulseServer m_pulse;
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    DBusSession m_bus;
    TestNotificationServer m_notifications;
    std::unique_ptr<CoreHarness> m_core;

    CoreHarness &core() const { return *m_core; }
    UserRepository *users() const { return m_env.context->repository<UserRepository>(); }
    User storedUser() const { return *users()->getUser(); }

    void storeUser(const User &user) { runTask(users()->setUser(user)); }

    /// The "vytOffline" flags of the status reports since the last reset, in order.
    QList<bool> reportedOffline()
    {
        QList<bool> flags;
        for (const Json &call : m_service.rpcCalls(QStringLiteral("catchVytSipStatus")))
            flags << call["body"]["params"]["vytOffline"].get<bool>();
        return flags;
    }

    int rpcCount(const char *method) { return int(m_service.rpcCalls(QString::fromLatin1(method)).size()); }

    QStringList notificationSummaries() const
    {
        QStringList list;
        for (const auto &n : m_notifications.received)
            list << n.summary + QStringLiteral(" | ") + n.body;
        return list;
    }

    void startCore()
    {
        core().start();
        CoreHarness::settle(50);
    }

    /// Quits the program (the main page's controllers close) and starts it again `away`
    /// later over the same store, offline, with the clock going on from where it was.
    void restartAfter(std::chrono::milliseconds away)
    {
        const qint64 quitAt = core().timers.nowMs();
        m_core.reset();
        m_env.reopen();
        m_core = std::make_unique<CoreHarness>(*m_env.context);
        core().timers.advance(std::chrono::milliseconds(quitAt - core().timers.nowMs()) + away);
        core().online = false;
        startCore();
    }

    /// A ring from 205: whether it rings (true) or is declined with 486 (false); a declined
    /// one is cleared away.
    bool ringRings(const QString &callId)
    {
        FakeSipCall *call = core().agent()->simulateIncomingCallFrom(callId, QStringLiteral("205"));
        CoreHarness::settle(50);
        if (!call->terminations.contains(486))
            return core().voip()->state().calls.size() == 1;
        call->emitReport(SipCallEvent::failed, 486, SipOriginator::local);
        CoreHarness::settleUntil([this] { return core().voip()->state().calls.isEmpty(); });
        return false;
    }

    /// The core started offline with one call ringing in from 201.
    bool startWithOneCall()
    {
        core().online = false;
        startCore();
        FakeSipCall::Data data;
        data.callId = QStringLiteral("A");
        data.remoteUser = QStringLiteral("201");
        data.remoteUri = QStringLiteral("sip:201@127.0.0.1");
        core().agent()->simulateIncomingCall(std::move(data));
        CoreHarness::settle(30);
        return core().voip()->state().calls.size() == 1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
        QVERIFY(m_env.useTemporaryHome());
        QString error;
        QVERIFY2(openDesktopPeers(m_bus, m_notifications, m_service, &error), qPrintable(error));
    }

    void cleanupTestCase() { closeDesktopPeers(m_service); }

    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        m_notifications.received.clear();
        // The start-up stores the running build's identity; the version check sends it.
        runTask(m_env.context->repository<AppInfoRepository>()->setAppInfo(
            { QStringLiteral("Quorvanta Telvano"), QStringLiteral("1.0.0"), QStringLiteral("main"),
                QStringLiteral("abc1234"), QStringLiteral("windows") }));
        m_core = std::make_unique<CoreHarness>(*m_env.context);
    }

    void cleanup()
    {
        m_core.reset();
        m_env.clear();
        // A test that took the service away and failed before it brought it back.
        if (!m_service.isRunning())
            QVERIFY2(m_service.restart(), qPrintable(m_service.errorText()));
    }

    // The route makes the telephony controller first, then the main page's; the page
    // starts on the dial pad with the stored status, and the close button is intercepted.
    void construction()
    {
        // The user as stored at the start: the caches warmed once the internet is there may
        // store a renewed user right after.
        const User stored = storedUser();
        startCore();
        QCOMPARE(core().state().navigationIndex, 2);
        QCOMPARE(core().state().pageTitle, QStringLiteral("Dialer"));
        QCOMPARE(core().state().appStatus, stored.appStatus());
        QCOMPARE(core().state().user, stored);
        QCOMPARE(core().state().newVersionSeverity, CoreState::NewVersionSeverity::none);
        QCOMPARE(core().preventClose, QList<bool> { true });
        QCOMPARE(core().windowSetups, 1);
        QCOMPARE(core().errorScopeIds.value(0), std::optional(QString::number(storedUser().id())));
        QVERIFY(core().voip() != nullptr);

        core().bloc()->navigate(0);
        CoreHarness::settle(10);
        QCOMPARE(core().state().navigationIndex, 0);
        QCOMPARE(core().state().pageTitle, QStringLiteral("Messengers"));
    }

    // Online at start: the channels connect, the statistics marker, the actual status and
    // (after its second) the version check go out once, the power dialer loads. Offline:
    // the channels close; back online: all of it again.
    void connectivityLossAndReturn()
    {
        startCore();
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));
        core().timers.advance(1s);
        QVERIFY(CoreHarness::settleUntil([this] { return rpcCount("checkVersion") == 1; }));
        QCOMPARE(rpcCount("setTelvanoCallStatisticsRedis"), 1);
        QCOMPARE(rpcCount("getActualSipStatus"), 1);
        QCOMPARE(core().powerDialerLoads, 1);
        QVERIFY(core().state().isInternetAvailable);

        core().bloc()->onInternetOffline();
        CoreHarness::settle(50);
        QVERIFY(!core().state().isInternetAvailable);
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 0));

        core().bloc()->onInternetOnline();
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));
        core().timers.advance(1s);
        QVERIFY(CoreHarness::settleUntil([this] { return rpcCount("checkVersion") == 2; }));
        QVERIFY(core().state().isInternetAvailable);
        QCOMPARE(rpcCount("setTelvanoCallStatisticsRedis"), 2);
        QCOMPARE(rpcCount("getActualSipStatus"), 2);
        QCOMPARE(core().powerDialerLoads, 2);

        // The statistics marker: once more a day later, not twice at start.
        core().timers.advance(std::chrono::hours(24));
        QVERIFY(CoreHarness::settleUntil([this] { return rpcCount("setTelvanoCallStatisticsRedis") == 3; }));
    }

    void offlineAtStart()
    {
        core().online = false;
        startCore();
        QVERIFY(!core().state().isInternetAvailable);
        QCOMPARE(rpcCount("setTelvanoCallStatisticsRedis"), 0);
    }

    // A one-hour do-not-disturb is stored with its end, shown, reported (the notice comes with
    // the service's answer), and ends on the controller's clock; a restart in between keeps
    // the same end.
    void timedDoNotDisturb()
    {
        core().online = false;
        startCore();
        const qint64 start = core().timers.nowMs();
        core().bloc()->setAppStatus(AppStatus::dnd1hStatus());
        QVERIFY(CoreHarness::settleUntil(
            [this] { return core().state().appStatus == AppStatus::dnd1hStatus(); }));
        QCOMPARE(storedUser().appStatus(), AppStatus::dnd1hStatus());
        QCOMPARE(storedUser().dndUntil()->toMSecsSinceEpoch(), start + 3'600'000);
        QVERIFY(CoreHarness::settleUntil([this] { return core().statusChanges.size() == 1; }));
        QCOMPARE(reportedOffline(), QList<bool> { true });
        QVERIFY(core().bloc()->isDndTimerPending());

        // Restart half-way: the stored end is kept.
        core().timers.advance(30min);
        core().close();
        core().start();
        CoreHarness::settle(20);
        QVERIFY(core().bloc()->isDndTimerPending());
        core().timers.advance(29min);
        QCOMPARE(core().state().appStatus, AppStatus::dnd1hStatus());
        core().timers.advance(61s);
        QVERIFY(CoreHarness::settleUntil([this] { return core().state().appStatus.isOnline(); }));
        QVERIFY(storedUser().appStatus().isOnline());
        QVERIFY(!storedUser().dndUntil());
        QCOMPARE(reportedOffline(), (QList<bool> { true, false }));
    }

    void statusPresentation_data()
    {
        QTest::addColumn<AppStatus>("from");
        QTest::addColumn<AppStatus>("to");
        QTest::addColumn<bool>("presented");
        const AppStatus lunch = AppStatus::customStatus(5, QStringLiteral("Lunch"), std::nullopt);
        QTest::newRow("online to 1h") << AppStatus::onlineStatus() << AppStatus::dnd1hStatus() << true;
        QTest::newRow("1h to dnd") << AppStatus::dnd1hStatus() << AppStatus::dndStatus() << true;
        QTest::newRow("dnd to custom") << AppStatus::dndStatus() << lunch << false;
        QTest::newRow("custom to dnd") << lunch << AppStatus::dndStatus() << false;
        QTest::newRow("dnd to online") << AppStatus::dndStatus() << AppStatus::onlineStatus() << true;
    }

    void statusPresentation()
    {
        QFETCH(AppStatus, from);
        QFETCH(AppStatus, to);
        QFETCH(bool, presented);
        core().online = false;
        startCore();
        core().bloc()->setAppStatus(from);
        // Reports run side by side: the first one is answered before the second starts.
        QVERIFY(CoreHarness::settleUntil([&] { return rpcCount("catchVytSipStatus") == 1; }));
        QVERIFY(CoreHarness::settleUntil([&] { return core().state().appStatus == from; }));
        CoreHarness::settle(20);
        core().statusChanges.clear();
        core().bloc()->setAppStatus(to);
        QVERIFY(CoreHarness::settleUntil([&] { return core().state().appStatus == to; }));
        // The notice comes with the service's answer.
        if (presented)
            QVERIFY(CoreHarness::settleUntil([&] { return core().statusChanges.size() == 1; }));
        QVERIFY(CoreHarness::settleUntil([&] { return rpcCount("catchVytSipStatus") == 2; }));
        CoreHarness::settle(100);
        QCOMPARE(core().statusChanges.size(), presented ? 1 : 0);
    }

    // A report the service refuses: the agent is told and the page, the stored user and
    // the timer stay with the status the service still has.
    void refusedStatusReport()
    {
        core().online = false;
        startCore();
        QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"), { { "result", false } }));
        core().bloc()->setAppStatus(AppStatus::dnd1hStatus());
        QVERIFY(CoreHarness::settleUntil([this] { return !core().statusReportFailures.isEmpty(); }));
        CoreHarness::settle(20);
        QVERIFY(core().state().appStatus.isOnline());
        QVERIFY(storedUser().appStatus().isOnline());
        QVERIFY(!storedUser().dndUntil());
        QVERIFY(!core().bloc()->isDndTimerPending());
        QVERIFY(core().statusChanges.isEmpty());
    }

    // The return to online when a timed do-not-disturb ends, refused by the service: the agent
    // is told once, the page and the telephony controller keep the do-not-disturb the service
    // still has, and online is asked again after 5 s, 10 s, 20 s... never at once (armed for
    // the period's past end, the timer reported again without end and flipped the telephony
    // controller's user between online and do-not-disturb). Taken again, it applies.
    void refusedReturnToOnlineBacksOff()
    {
        core().online = false;
        startCore();
        core().bloc()->setAppStatus(AppStatus::dnd1hStatus());
        QVERIFY(CoreHarness::settleUntil(
            [this] { return core().state().appStatus == AppStatus::dnd1hStatus(); }));
        QVERIFY(CoreHarness::settleUntil([this] { return reportedOffline() == QList<bool> { true }; }));
        QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"), { { "result", false } }));
        QList<bool> voipOnline;
        connect(core().voip(), &BlocBase::stateChanged, this, [&] {
            if (voipOnline.isEmpty() || voipOnline.last() != core().voip()->state().isOnline())
                voipOnline << core().voip()->state().isOnline();
        });

        core().timers.advance(60min);
        QVERIFY(CoreHarness::settleUntil([this] { return !core().statusReportFailures.isEmpty(); }));
        CoreHarness::settle(50);
        QCOMPARE(reportedOffline(), (QList<bool> { true, false }));
        QCOMPARE(core().statusReportFailures, QList<AppStatus> { AppStatus::onlineStatus() });
        QCOMPARE(core().state().appStatus, AppStatus::dnd1hStatus());
        QCOMPARE(storedUser().appStatus(), AppStatus::dnd1hStatus());
        QVERIFY(!core().voip()->state().isOnline());
        QVERIFY(core().bloc()->isDndTimerPending());

        // Asked again after each wait, every wait twice as long; said to the agent only once.
        const QList<std::chrono::milliseconds> waits { 5s, 10s, 20s };
        int reports = 2;
        for (const std::chrono::milliseconds wait : waits) {
            core().timers.advance(wait - 100ms);
            CoreHarness::settle(30);
            QCOMPARE(int(reportedOffline().size()), reports);
            core().timers.advance(100ms);
            ++reports;
            QVERIFY(CoreHarness::settleUntil([&] { return int(reportedOffline().size()) == reports; }));
            CoreHarness::settle(30);
            QCOMPARE(core().state().appStatus, AppStatus::dnd1hStatus());
        }
        QCOMPARE(core().statusReportFailures.size(), 1);
        // The telephony controller's user went online for each report and back: never more.
        QCOMPARE(voipOnline.count(true), reports - 1);

        QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"), { { "result", true } }));
        core().timers.advance(40s);
        QVERIFY(CoreHarness::settleUntil([this] { return core().state().appStatus.isOnline(); }));
        QVERIFY(storedUser().appStatus().isOnline());
        QVERIFY(core().voip()->state().isOnline());
        QVERIFY(!core().bloc()->isDndTimerPending());
        QCOMPARE(core().statusReportFailures.size(), 1);
    }

    // Restarted after a refused return to online, with the period's end long past: online is
    // reported once at start and, refused, again only after the wait.
    void refusedReturnToOnlineAfterRestart()
    {
        User user = storedUser().copyWith({ .appStatus = AppStatus::dnd1hStatus(),
            .dndUntil
            = valueOf(std::optional(QDateTime::fromMSecsSinceEpoch(core().timers.nowMs()).addSecs(-7200))) });
        storeUser(user);
        QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"), { { "result", false } }));
        core().online = false;
        startCore();
        core().timers.advance(1ms);
        QVERIFY(CoreHarness::settleUntil([this] { return !core().statusReportFailures.isEmpty(); }));
        core().timers.advance(4s);
        CoreHarness::settle(50);
        QCOMPARE(reportedOffline(), QList<bool> { false });
        QCOMPARE(core().state().appStatus, AppStatus::dnd1hStatus());
        core().timers.advance(1s);
        QVERIFY(CoreHarness::settleUntil([this] { return reportedOffline().size() == 2; }));
    }

    // A report that got no answer (the service out of reach, its connection closed before
    // an answer) leaves the agent's choice in force: the page, the stored user and the
    // telephony controller keep it, no refusal is shown, nothing is tried while the internet
    // is away, and the status goes out again when it returns.
    void unansweredStatusReport_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("service out of reach") << QStringLiteral("stopped");
        QTest::newRow("connection closed") << QStringLiteral("drop");
    }

    void unansweredStatusReport()
    {
        QFETCH(QString, failure);
        core().online = false;
        startCore();
        if (failure == u"stopped")
            m_service.stop();
        else
            QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"), { { "drop", true } }));
        core().bloc()->setAppStatus(AppStatus::dndStatus());
        QVERIFY(CoreHarness::settleUntil([this] { return core().bloc()->isStatusReportOwed(); }, 15000));
        CoreHarness::settle(50);
        QCOMPARE(core().state().appStatus, AppStatus::dndStatus());
        QCOMPARE(storedUser().appStatus(), AppStatus::dndStatus());
        QVERIFY(!core().voip()->state().isOnline());
        QVERIFY(core().statusReportFailures.isEmpty());
        QCOMPARE(core().statusChanges.size(), 1);

        // Offline: no try of its own, however long.
        const int tried = failure == u"stopped" ? 0 : rpcCount("catchVytSipStatus");
        core().timers.advance(30min);
        CoreHarness::settle(50);
        if (failure != u"stopped")
            QCOMPARE(rpcCount("catchVytSipStatus"), tried);

        if (failure == u"stopped")
            QVERIFY2(m_service.restart(), qPrintable(m_service.errorText()));
        QVERIFY(m_service.reset());
        core().bloc()->onInternetOnline();
        QVERIFY(CoreHarness::settleUntil([this] { return !core().bloc()->isStatusReportOwed(); }));
        QCOMPARE(reportedOffline(), QList<bool> { true });
        QCOMPARE(core().state().appStatus, AppStatus::dndStatus());
        QVERIFY(core().statusReportFailures.isEmpty());
    }

    // While the internet is there, a report that got no answer is sent again after a
    // growing wait until the service answers.
    void unansweredStatusReportSentAgain()
    {
        startCore();
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));
        QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"), { { "drop", true } }));
        core().bloc()->setAppStatus(AppStatus::dndStatus());
        QVERIFY(CoreHarness::settleUntil([this] { return core().bloc()->isStatusReportOwed(); }, 15000));
        CoreHarness::settle(50);
        const int first = rpcCount("catchVytSipStatus");
        QVERIFY(first >= 1);
        core().timers.advance(CoreStatus::retryFirst - 1ms);
        CoreHarness::settle(50);
        QCOMPARE(rpcCount("catchVytSipStatus"), first);
        core().timers.advance(1ms);
        QVERIFY(CoreHarness::settleUntil([&] { return rpcCount("catchVytSipStatus") > first; }));
        QVERIFY(CoreHarness::settleUntil([this] { return core().bloc()->isStatusReportOwed(); }, 15000));
        QVERIFY(m_service.reset());
        core().timers.advance(2 * CoreStatus::retryFirst);
        QVERIFY(CoreHarness::settleUntil([this] { return !core().bloc()->isStatusReportOwed(); }, 10000));
        QCOMPARE(reportedOffline(), QList<bool> { true });
        QCOMPARE(storedUser().appStatus(), AppStatus::dndStatus());
        QVERIFY(core().statusReportFailures.isEmpty());
    }

    // What became of a report, by what the service did with it: its own answers ("false", a
    // result that is no flag, a JSON-RPC error object) refuse the status; anything else (an
    // HTTP error of any kind, a body that is no JSON, no answer at all) leaves it undelivered
    // (and sent again later): a gateway's 502 says nothing of what the service holds.
    void statusReportOutcomes_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<int>("outcome");
        const int refused = int(StatusReport::refused);
        const int undelivered = int(StatusReport::undelivered);
        QTest::newRow("taken") << QByteArray() << int(StatusReport::accepted);
        QTest::newRow("false") << QByteArray(R"({"result":false})") << refused;
        QTest::newRow("error answer")
            << QByteArray(R"({"rpcError":{"code":-32603,"message":"Custom status not found"}})") << refused;
        QTest::newRow("error answer the client passes over")
            << QByteArray(R"({"rpcError":{"code":-32000,"message":"Server error"}})") << refused;
        QTest::newRow("no flag") << QByteArray(R"({"result":"true"})") << refused;
        QTest::newRow("no result") << QByteArray::fromStdString(
            Json { { "rawBody", Json { { "jsonrpc", "2.0" }, { "id", "1" } }.dump() } }.dump())
                                   << refused;
        QTest::newRow("server error") << QByteArray(R"({"httpStatus":500})") << undelivered;
        QTest::newRow("bad gateway") << QByteArray(R"({"httpStatus":502})") << undelivered;
        QTest::newRow("service unavailable") << QByteArray(R"({"httpStatus":503})") << undelivered;
        QTest::newRow("gateway time-out") << QByteArray(R"({"httpStatus":504})") << undelivered;
        QTest::newRow("bad request") << QByteArray(R"({"httpStatus":400})") << undelivered;
        QTest::newRow("unauthorized") << QByteArray(R"({"httpStatus":401})") << undelivered;
        QTest::newRow("forbidden") << QByteArray(R"({"httpStatus":403})") << undelivered;
        QTest::newRow("a gateway's page")
            << QByteArray(R"({"rawBody":"<html><body>Bad gateway</body></html>","contentType":"text/html"})")
            << undelivered;
        QTest::newRow("no JSON, said to be") << QByteArray(R"({"rawBody":"Bad gateway"})") << undelivered;
        QTest::newRow("connection closed") << QByteArray(R"({"drop":true})") << undelivered;
        QTest::newRow("service out of reach") << QByteArray("stopped") << undelivered;
    }

    void statusReportOutcomes()
    {
        QFETCH(QByteArray, fault);
        QFETCH(int, outcome);
        if (fault == "stopped")
            m_service.stop();
        else if (!fault.isEmpty())
            QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"), parseJson(fault)));
        QCOMPARE(int(runTask(users()->sendVytSipStatus(std::nullopt))), outcome);
    }

    // A custom status deleted on the service, its report answered with an error: the page
    // shows do-not-disturb and the "no longer exists" error at once, and again each time it
    // is chosen, and it is not sent again by itself. Another status answered with an error
    // is put back, as with the service's "false".
    void errorAnswerRefusesTheStatus_data()
    {
        QTest::addColumn<AppStatus>("status");
        QTest::newRow("deleted custom status")
            << AppStatus::customStatus(5, QStringLiteral("Lunch"), std::nullopt);
        QTest::newRow("do not disturb") << AppStatus::dndStatus();
    }

    void errorAnswerRefusesTheStatus()
    {
        QFETCH(AppStatus, status);
        core().online = false;
        startCore();
        QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"),
            { { "rpcError", { { "code", -32603 }, { "message", "Custom status not found" } } } }));
        core().bloc()->setAppStatus(status);
        QVERIFY(CoreHarness::settleUntil(
            [this] { return core().customStatusErrors == 1 || core().statusReportFailures.size() == 1; }));
        CoreHarness::settle(50);
        QVERIFY(!core().bloc()->isStatusReportOwed());
        if (status.isCustom()) {
            QCOMPARE(core().customStatusErrors, 1);
            QCOMPARE(core().state().appStatus, AppStatus::dndStatus());
            QCOMPARE(storedUser().appStatus().id(), status.id());
            QVERIFY(!core().voip()->state().isOnline());
        } else {
            QCOMPARE(core().statusReportFailures, QList<AppStatus> { status });
            QVERIFY(core().state().appStatus.isOnline());
            QVERIFY(storedUser().appStatus().isOnline());
            QVERIFY(core().voip()->state().isOnline());
        }
        // Not sent again by itself, however long.
        core().timers.advance(CoreStatus::retryLongest * 3);
        CoreHarness::settle(100);
        QCOMPARE(rpcCount("catchVytSipStatus"), 1);
        QVERIFY(core().statusReportFailures.size() <= 1);

        if (status.isCustom()) {
            // Chosen again: refused again, said again.
            QVERIFY(m_service.reset());
            QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"),
                { { "rpcError", { { "code", -32603 }, { "message", "Custom status not found" } } } }));
            core().bloc()->setAppStatus(status);
            QVERIFY(CoreHarness::settleUntil([this] { return core().customStatusErrors == 2; }));
            CoreHarness::settle(50);
            QCOMPARE(core().state().appStatus, AppStatus::dndStatus());
            QVERIFY(!core().bloc()->isStatusReportOwed());
        }
    }

    // Do-not-disturb chosen, its report's connection lost after it went out (owed), then
    // sent again and refused by the service: handled as a refused first report. The page, the
    // stored user and the telephony controller go back to online (a refused custom status
    // shows do-not-disturb and its error), the agent is told once, and nothing more is sent.
    void refusedResendIsARefusal_data()
    {
        QTest::addColumn<AppStatus>("status");
        QTest::addColumn<QByteArray>("refusal");
        const QByteArray error(R"({"rpcError":{"code":-32603,"message":"Status not allowed"}})");
        QTest::newRow("do not disturb, error answer") << AppStatus::dndStatus() << error;
        QTest::newRow("do not disturb, false") << AppStatus::dndStatus() << QByteArray(R"({"result":false})");
        QTest::newRow("custom status, error answer")
            << AppStatus::customStatus(5, QStringLiteral("Lunch"), std::nullopt) << error;
    }

    void refusedResendIsARefusal()
    {
        QFETCH(AppStatus, status);
        QFETCH(QByteArray, refusal);
        startCore();
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));
        QVERIFY(CoreHarness::settleUntil([this] { return core().voip()->state().isOnline(); }));
        CoreHarness::settle(50);
        QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"), { { "drop", true } }));
        const int before = rpcCount("catchVytSipStatus");
        core().bloc()->setAppStatus(status);
        QVERIFY(CoreHarness::settleUntil([this] { return core().bloc()->isStatusReportOwed(); }, 15000));
        QCOMPARE(core().state().appStatus.id(), status.id());
        QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"), parseJson(refusal)));
        core().timers.advance(CoreStatus::retryFirst);
        QVERIFY(CoreHarness::settleUntil([&] {
            return core().statusReportFailures.size() + core().customStatusErrors == 1
                && !core().bloc()->isStatusReportOwed();
        }));
        CoreHarness::settle(100);
        QCOMPARE(rpcCount("catchVytSipStatus"), before + 2);
        if (status.isCustom()) {
            QCOMPARE(core().customStatusErrors, 1);
            QCOMPARE(core().state().appStatus, AppStatus::dndStatus());
            QCOMPARE(storedUser().appStatus().id(), status.id());
            QVERIFY(!core().voip()->state().isOnline());
        } else {
            QCOMPARE(core().statusReportFailures, QList<AppStatus> { status });
            QVERIFY(core().state().appStatus.isOnline());
            QVERIFY(storedUser().appStatus().isOnline());
            QVERIFY(core().voip()->state().isOnline());
        }
        // Not sent again by itself, however long, and said once.
        core().timers.advance(CoreStatus::retryLongest * 3);
        CoreHarness::settle(100);
        QCOMPARE(rpcCount("catchVytSipStatus"), before + 2);
        QCOMPARE(core().statusReportFailures.size() + core().customStatusErrors, 1);
    }

    // Do-not-disturb taken, then online chosen and answered with an HTTP error (a gateway's
    // 502 or 504, the service's 500): online stays on the page, in the store and in the
    // telephony controller, nothing is said, and the report is owed and sent again until the
    // service answers.
    void httpErrorKeepsTheChoice_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("bad gateway") << 502;
        QTest::newRow("gateway time-out") << 504;
        QTest::newRow("server error") << 500;
    }

    void httpErrorKeepsTheChoice()
    {
        QFETCH(int, status);
        startCore();
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));
        CoreHarness::settle(50);
        const int first = rpcCount("catchVytSipStatus");
        core().bloc()->setAppStatus(AppStatus::dndStatus());
        QVERIFY(CoreHarness::settleUntil([&] { return rpcCount("catchVytSipStatus") == first + 1; }));
        CoreHarness::settle(50);
        QVERIFY(!core().bloc()->isStatusReportOwed());
        QVERIFY(!core().voip()->state().isOnline());
        QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"), { { "httpStatus", status } }));
        core().bloc()->setAppStatus(AppStatus::onlineStatus());
        QVERIFY(CoreHarness::settleUntil([this] { return core().bloc()->isStatusReportOwed(); }, 15000));
        CoreHarness::settle(50);
        QVERIFY(core().state().appStatus.isOnline());
        QVERIFY(storedUser().appStatus().isOnline());
        QVERIFY(core().voip()->state().isOnline());
        QVERIFY(core().statusReportFailures.isEmpty());
        // Sent again after the wait, and taken.
        QVERIFY(m_service.reset());
        core().timers.advance(CoreStatus::retryFirst);
        QVERIFY(CoreHarness::settleUntil([this] { return !core().bloc()->isStatusReportOwed(); }, 10000));
        QCOMPARE(reportedOffline(), QList<bool> { false });
        QVERIFY(core().state().appStatus.isOnline());
        QVERIFY(core().statusReportFailures.isEmpty());
    }

    // While reports go unanswered (each held 1.5 s by the service, then its connection
    // closed), the page always shows the status the telephony controller acts on: after the
    // agent chooses online, and when online is chosen during a forced do-not-disturb whose
    // report is still out (its late answer changes nothing).
    void pageFollowsTheTelephonyWhileReportsDrop_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::newRow("online after do-not-disturb") << false;
        QTest::newRow("online during a forced do-not-disturb") << true;
    }

    void pageFollowsTheTelephonyWhileReportsDrop()
    {
        QFETCH(bool, forced);
        core().online = false;
        startCore();
        if (!forced) {
            core().bloc()->setAppStatus(AppStatus::dndStatus());
            QVERIFY(CoreHarness::settleUntil([this] { return rpcCount("catchVytSipStatus") == 1; }));
            QVERIFY(CoreHarness::settleUntil([this] { return !core().voip()->state().isOnline(); }));
            CoreHarness::settle(50);
        }
        QStringList disagreements;
        const auto compare = [this, &disagreements] {
            const bool page = core().state().appStatus.isOnline();
            const bool telephony = core().voip()->state().isOnline();
            if (page != telephony)
                disagreements << QStringLiteral("page %1, telephony %2 at %3 reports")
                                     .arg(core().state().appStatus.toString(),
                                         core().voip()->state().user.appStatus().toString())
                                     .arg(rpcCount("catchVytSipStatus"));
        };
        // Compared once the work that changed a state is done, as the page is drawn.
        connect(core().bloc(), &BlocBase::stateChanged, this, compare, Qt::QueuedConnection);
        connect(core().voip(), &BlocBase::stateChanged, this, compare, Qt::QueuedConnection);
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, compare);
        sampler.start(10);

        Json fault { { "drop", true }, { "delayMs", 1500 } };
        if (forced) {
            // Only the forced do-not-disturb's report is held and dropped.
            fault["times"] = 1;
            QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"), fault));
            QVERIFY(m_service.setFault(
                QStringLiteral("checkVersion"), { { "result", { { "severity", "block" } } } }));
            core().timers.advance(10s);
            core().bloc()->checkVersion();
            core().timers.advance(1s);
            QVERIFY(CoreHarness::settleUntil([this] { return !core().voip()->state().isOnline(); }));
            CoreHarness::settle(300);
            QCOMPARE(core().state().appStatus, AppStatus::dndStatus());
        } else {
            QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"), fault));
        }
        core().bloc()->setAppStatus(AppStatus::onlineStatus());
        QVERIFY(CoreHarness::settleUntil([this] { return core().voip()->state().isOnline(); }));
        CoreHarness::settle(300);
        QVERIFY(core().state().appStatus.isOnline());
        // Until every answer (or its failure) is back: online goes unanswered (and is owed);
        // the forced do-not-disturb's report is over within twice the service's hold.
        if (forced)
            CoreHarness::settle(4000);
        else
            QVERIFY(CoreHarness::settleUntil([this] { return core().bloc()->isStatusReportOwed(); }, 15000));
        sampler.stop();
        compare();
        QVERIFY2(disagreements.isEmpty(), qPrintable(disagreements.join(QStringLiteral("; "))));
        QVERIFY(core().state().appStatus.isOnline());
        QVERIFY(storedUser().appStatus().isOnline());
        QVERIFY(core().statusReportFailures.isEmpty());
    }

    // Quit during a wrap-up or a timed do-not-disturb and started again: one whose end
    // passed while the program was not running ends at start (online again, rings come
    // through); one still running keeps its end (rings declined until then).
    void periodAcrossRestart_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<int>("awaySeconds");
        QTest::newRow("wrap-up over while away") << QStringLiteral("wrap-up") << 10;
        QTest::newRow("wrap-up still running") << QStringLiteral("wrap-up") << 2;
        QTest::newRow("custom wrap-up over while away") << QStringLiteral("custom wrap-up") << 10;
        QTest::newRow("custom wrap-up still running") << QStringLiteral("custom wrap-up") << 2;
        QTest::newRow("one hour over while away") << QStringLiteral("one hour") << 7200;
    }

    void periodAcrossRestart()
    {
        QFETCH(QString, period);
        QFETCH(int, awaySeconds);
        core().online = false;
        startCore();
        qint64 lengthMs = 0;
        if (period == u"one hour") {
            core().bloc()->setAppStatus(AppStatus::dnd1hStatus());
            lengthMs = 3'600'000;
        } else {
            if (period == u"wrap-up") {
                // Wrap-up settings that name no custom status: the plain do-not-disturb.
                core().bloc()->onWrapUpTimeSettingsUpdated(
                    parseJson(QByteArray(R"({"enabled":true,"duration":30})")));
                QVERIFY(CoreHarness::settleUntil([this] {
                    const auto s = storedUser().wrapUpTimeSettings();
                    return s && s->enabled() && !s->customStatusId();
                }));
            }
            core().voip()->add(UpdateUserVoIPEvent { storedUser() });
            if (period == u"custom wrap-up") {
                core().bloc()->loadStatuses();
                QVERIFY(CoreHarness::settleUntil(
                    [this] { return core().state().customStatusList().size() == 3; }));
            }
            core().talkAndHangUp(QStringLiteral("A"));
            lengthMs = 30'000;
        }
        QVERIFY(CoreHarness::settleUntil([this] { return !core().voip()->state().isOnline(); }));
        const AppStatus during = storedUser().appStatus();
        QCOMPARE(during.id(), period == u"wrap-up" ? 3 : period == u"one hour" ? 1 : 4);
        QCOMPARE(storedUser().dndUntil()->toMSecsSinceEpoch(), core().timers.nowMs() + lengthMs);
        const qint64 end = core().timers.nowMs() + lengthMs;

        core().timers.advance(24s);
        CoreHarness::settle(30);
        restartAfter(std::chrono::seconds(awaySeconds));
        const qint64 left = end - core().timers.nowMs();
        if (left <= 0) {
            QVERIFY(CoreHarness::settleUntil([this] { return core().state().appStatus.isOnline(); }));
            QVERIFY(storedUser().appStatus().isOnline());
            QVERIFY(!storedUser().dndUntil());
            QVERIFY(core().voip()->state().isOnline());
            QVERIFY(!core().bloc()->isDndTimerPending());
            QVERIFY(ringRings(QStringLiteral("B")));
            return;
        }
        QCOMPARE(core().state().appStatus.id(), during.id());
        QVERIFY(!core().voip()->state().isOnline());
        QVERIFY(core().bloc()->isDndTimerPending());
        QCOMPARE(storedUser().dndUntil()->toMSecsSinceEpoch(), end);
        QVERIFY(!ringRings(QStringLiteral("B")));
        core().timers.advance(std::chrono::milliseconds(left - 1));
        CoreHarness::settle(30);
        QVERIFY(!core().state().appStatus.isOnline());
        core().timers.advance(1ms);
        QVERIFY(CoreHarness::settleUntil([this] { return core().state().appStatus.isOnline(); }));
        QVERIFY(core().voip()->state().isOnline());
        QVERIFY(!storedUser().dndUntil());
        QVERIFY(ringRings(QStringLiteral("C")));
    }

    // The do-not-disturb the program forces (here for a blocked version) stays, whether the
    // service refuses its report or never answers it.
    void forcedDoNotDisturbStays_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::newRow("refused") << QByteArray(R"({"result":false})");
        QTest::newRow("connection closed") << QByteArray(R"({"drop":true})");
    }

    void forcedDoNotDisturbStays()
    {
        QFETCH(QByteArray, fault);
        core().online = false;
        startCore();
        QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"), parseJson(fault)));
        QVERIFY(m_service.setFault(
            QStringLiteral("checkVersion"), { { "result", { { "severity", "block" } } } }));
        core().timers.advance(10s);
        core().bloc()->checkVersion();
        core().timers.advance(1s);
        QVERIFY(CoreHarness::settleUntil([this] { return rpcCount("catchVytSipStatus") >= 1; }));
        const auto forcedDnd = [this] {
            return core().state().appStatus == AppStatus::dndStatus()
                && storedUser().appStatus() == AppStatus::dndStatus() && !core().voip()->state().isOnline();
        };
        // The answer comes back after the service saw the report (later on a loaded machine),
        // and changes nothing: do-not-disturb holds before and well after it.
        QVERIFY(CoreHarness::settleUntil(forcedDnd));
        CoreHarness::settle(500);
        QVERIFY(forcedDnd());
        QVERIFY(core().statusReportFailures.isEmpty());
    }

    // A refused custom status: the page shows do-not-disturb and the custom-status error.
    void refusedCustomStatus()
    {
        core().online = false;
        startCore();
        QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"), { { "result", false } }));
        core().bloc()->setAppStatus(AppStatus::customStatus(5, QStringLiteral("Lunch"), std::nullopt));
        QVERIFY(CoreHarness::settleUntil([this] { return core().customStatusErrors == 1; }));
        CoreHarness::settle(20);
        QCOMPARE(core().state().appStatus, AppStatus::dndStatus());
        QCOMPARE(storedUser().appStatus().id(), 5);
    }

    // A conversation ends while the agent is online: the wrap-up custom status for 30 s
    // (the list was loaded), moved on by a second conversation, then online again.
    void wrapUpAfterConversation()
    {
        core().online = false;
        startCore();
        core().voip()->add(UpdateUserVoIPEvent { storedUser() });
        core().bloc()->loadStatuses();
        QVERIFY(CoreHarness::settleUntil([this] { return core().state().customStatusList().size() == 3; }));
        core().talkAndHangUp(QStringLiteral("A"));
        QVERIFY(CoreHarness::settleUntil([this] { return core().state().appStatus.id() == 4; }));
        QCOMPARE(storedUser().dndUntil()->toMSecsSinceEpoch(), core().timers.nowMs() + 30'000);
        core().timers.advance(20s);
        core().talkAndHangUp(QStringLiteral("B"));
        CoreHarness::settle(30);
        QCOMPARE(storedUser().dndUntil()->toMSecsSinceEpoch(), core().timers.nowMs() + 30'000);
        core().timers.advance(20s);
        QCOMPARE(core().state().appStatus.id(), 4);
        core().timers.advance(11s);
        QVERIFY(CoreHarness::settleUntil([this] { return core().state().appStatus.isOnline(); }));
    }

    // A wrap-up shows the same every time: the custom status the account's wrap-up settings
    // name, which the service lists without a timer of its own (the wrap-up lasts what those
    // settings say), so the main page draws the "DnD" badge and the status menu selects its
    // "Do not disturb" row with the status's name beneath: live, whether or not the status
    // menu had loaded the project's statuses before, and after a restart while it runs out.
    void wrapUpShowsTheSameEveryTime_data()
    {
        QTest::addColumn<bool>("menuOpened");
        QTest::addColumn<bool>("restarted");
        QTest::newRow("status menu opened before") << true << false;
        QTest::newRow("status menu never opened") << false << false;
        QTest::newRow("status menu opened before, restarted") << true << true;
        QTest::newRow("status menu never opened, restarted") << false << true;
    }

    void wrapUpShowsTheSameEveryTime()
    {
        QFETCH(bool, menuOpened);
        QFETCH(bool, restarted);
        const AppStatus wrapUp = AppStatus::customStatus(4, QStringLiteral("Wrap-up"), std::nullopt);
        // The demo account as the service returns it: 30 s of wrap-up in custom status 4.
        const std::optional<WrapUpTimeSettings> settings = storedUser().wrapUpTimeSettings();
        QVERIFY(settings && settings->enabled());
        QCOMPARE(settings->duration(), qint64(30));
        QCOMPARE(settings->customStatusId(), std::optional<qint64>(4));
        core().online = false;
        startCore();
        core().voip()->add(UpdateUserVoIPEvent { storedUser() });
        if (menuOpened) {
            core().bloc()->loadStatuses();
            QVERIFY(
                CoreHarness::settleUntil([this] { return core().state().customStatusList().size() == 3; }));
            // The service's list holds the wrap-up's status without a timer.
            QVERIFY(core().state().customStatusList().contains(wrapUp));
        }
        const int reportsBefore = rpcCount("catchVytSipStatus");
        core().talkAndHangUp(QStringLiteral("A"));
        QVERIFY(CoreHarness::settleUntil([this] { return !core().state().appStatus.isOnline(); }));
        const qint64 end = core().timers.nowMs() + 30'000;
        QCOMPARE(storedUser().dndUntil()->toMSecsSinceEpoch(), end);
        // The service hears the wrap-up's status.
        QVERIFY(CoreHarness::settleUntil(
            [this, reportsBefore] { return rpcCount("catchVytSipStatus") > reportsBefore; }));
        const Json report = m_service.rpcCalls(QStringLiteral("catchVytSipStatus")).back()["body"]["params"];
        QCOMPARE(report["customStatusId"], Json(4));
        QCOMPARE(report["vytOffline"], Json(true));
        if (restarted) {
            core().timers.advance(10s);
            CoreHarness::settle(30);
            restartAfter(2s);
        }
        const AppStatus shown = core().state().appStatus;
        QCOMPARE(shown, wrapUp);
        QCOMPARE(storedUser().appStatus(), wrapUp);
        QCOMPARE(CoreViewRules::badgeKind(shown), QStringLiteral("dnd"));
        QCOMPARE(CoreViewRules::menuRowId(shown), 3);
        QCOMPARE(shown.name(), QStringLiteral("Wrap-up"));
        QVERIFY(!core().voip()->state().isOnline());
        // Over at the wrap-up's end, not an hour later.
        core().timers.advance(std::chrono::milliseconds(end - core().timers.nowMs()));
        QVERIFY(CoreHarness::settleUntil([this] { return core().state().appStatus.isOnline(); }));
        QVERIFY(storedUser().appStatus().isOnline());
    }

    // A conversation that ends during a one-hour do-not-disturb leaves its end alone.
    void wrapUpKeepsLongerDoNotDisturb()
    {
        core().online = false;
        startCore();
        core().bloc()->setAppStatus(AppStatus::dnd1hStatus());
        QVERIFY(CoreHarness::settleUntil(
            [this] { return core().state().appStatus == AppStatus::dnd1hStatus(); }));
        const QDateTime end = *storedUser().dndUntil();
        core().talkAndHangUp(QStringLiteral("A"));
        CoreHarness::settle(30);
        QCOMPARE(*storedUser().dndUntil(), end);
        core().timers.advance(31s);
        QCOMPARE(core().state().appStatus, AppStatus::dnd1hStatus());
        core().timers.advance(60min);
        QVERIFY(CoreHarness::settleUntil([this] { return core().state().appStatus.isOnline(); }));
    }

    // Rings refused during the wrap-up (the agent is away, so each is declined as it comes
    // in) leave its end where it was: only a conversation that ends moves it.
    void refusedRingsLeaveTheWrapUpEnd()
    {
        core().online = false;
        startCore();
        core().voip()->add(UpdateUserVoIPEvent { storedUser() });
        core().talkAndHangUp(QStringLiteral("A"));
        QVERIFY(CoreHarness::settleUntil([this] { return !core().state().appStatus.isOnline(); }));
        const qint64 end = storedUser().dndUntil()->toMSecsSinceEpoch();
        QCOMPARE(end, core().timers.nowMs() + 30'000);
        for (const QString &id : { QStringLiteral("B"), QStringLiteral("C") }) {
            core().timers.advance(10s);
            FakeSipCall *call = core().agent()->simulateIncomingCallFrom(id, QStringLiteral("205"));
            QVERIFY(CoreHarness::settleUntil([call] { return call->terminations.contains(486); }));
            call->emitReport(SipCallEvent::failed, 486, SipOriginator::local);
            QVERIFY(CoreHarness::settleUntil([this] { return core().voip()->state().calls.isEmpty(); }));
            CoreHarness::settle(30);
        }
        QCOMPARE(storedUser().dndUntil()->toMSecsSinceEpoch(), end);
        core().timers.advance(9s);
        CoreHarness::settle(30);
        QVERIFY(!core().state().appStatus.isOnline());
        core().timers.advance(1s);
        QVERIFY(CoreHarness::settleUntil([this] { return core().state().appStatus.isOnline(); }));
    }

    // No wrap-up for an agent in do-not-disturb without a pending end.
    void noWrapUpInDoNotDisturb()
    {
        core().online = false;
        startCore();
        core().bloc()->setAppStatus(AppStatus::dndStatus());
        QVERIFY(
            CoreHarness::settleUntil([this] { return core().state().appStatus == AppStatus::dndStatus(); }));
        core().talkAndHangUp(QStringLiteral("A"));
        CoreHarness::settle(30);
        QVERIFY(!storedUser().dndUntil());
        QVERIFY(!core().bloc()->isDndTimerPending());
    }

    void wrapUpSettingsPushed_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qint64>("duration");
        // The demo agent's departments are 1 and 2.
        QTest::newRow("listed department")
            << QByteArray(R"({"enabled":true,"duration":45,"department_ids":[2,7]})") << true << qint64(45);
        QTest::newRow("other departments")
            << QByteArray(R"({"enabled":true,"department_ids":[5,7]})") << false << qint64(30);
        QTest::newRow("no departments") << QByteArray(R"({"enabled":true})") << true << qint64(30);
        QTest::newRow("switched off")
            << QByteArray(R"({"enabled":false,"department_ids":[]})") << false << qint64(30);
        QTest::newRow("absent") << QByteArray(R"({})") << false << qint64(30);
    }

    void wrapUpSettingsPushed()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, enabled);
        QFETCH(qint64, duration);
        core().online = false;
        startCore();
        core().bloc()->onWrapUpTimeSettingsUpdated(parseJson(frame));
        QVERIFY(CoreHarness::settleUntil([&] {
            const auto s = storedUser().wrapUpTimeSettings();
            return s && s->enabled() == enabled && s->duration() == duration;
        }));
    }

    // The TURN upkeep starts for a fresh agent with no credentials yet, too.
    void turnUpkeepForFreshAgent()
    {
        storeUser(storedUser().copyWith({ .turnTtl = valueOf<qint64>(std::nullopt),
            .turnPassword = valueOf<QString>(std::nullopt),
            .turnServers = valueOf<QStringList>(std::nullopt) }));
        auto *settings = m_env.context->repository<SettingsRepository>();
        const Settings current = settings->getSettings();
        auto voip = current.voIPSettings().fields();
        voip.useTurn = true;
        runTask(settings->setSettings(current.copyWith({ .voIPSettings = VoIPSettings(voip) })));
        core().online = false;
        startCore();
        QVERIFY(CoreHarness::settleUntil([this] { return core().bloc()->isTurnUpkeepStarted(); }));
        QVERIFY(CoreHarness::settleUntil([this] { return storedUser().turnTtl().has_value(); }));
    }

    void versionSeverities_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<CoreState::NewVersionSeverity>("severity");
        QTest::addColumn<bool>("notified");
        QTest::addColumn<bool>("forcedDnd");
        using S = CoreState::NewVersionSeverity;
        QTest::newRow("none") << QByteArray("false") << S::none << false << false;
        QTest::newRow("minor") << QByteArray(R"({"severity":"minor"})") << S::minor << true << false;
        QTest::newRow("major") << QByteArray(R"({"severity":"major"})") << S::major << true << false;
        QTest::newRow("unknown word")
            << QByteArray(R"({"severity":"urgent"})") << S::critical << true << false;
        QTest::newRow("block") << QByteArray(R"({"severity":"block"})") << S::block << true << true;
    }

    void versionSeverities()
    {
        QFETCH(QByteArray, answer);
        QFETCH(CoreState::NewVersionSeverity, severity);
        QFETCH(bool, notified);
        QFETCH(bool, forcedDnd);
        core().online = false;
        startCore();
        QVERIFY(m_service.setFault(QStringLiteral("checkVersion"), { { "result", parseJson(answer) } }));
        const QDateTime before = core().state().lastCheckVersionTime;
        core().timers.advance(10s);
        core().bloc()->checkVersion();
        core().timers.advance(1s);
        QVERIFY(CoreHarness::settleUntil([this] { return rpcCount("checkVersion") == 1; }));
        CoreHarness::settle(100);
        QCOMPARE(core().state().newVersionSeverity, severity);
        QCOMPARE(core().state().lastCheckVersionTime != before, notified);
        QCOMPARE(notificationSummaries().contains(QStringLiteral(
                     "Newer version is available | There is a newer version available for downloading")),
            notified);
        if (forcedDnd)
            QVERIFY(CoreHarness::settleUntil(
                [this] { return core().state().appStatus == AppStatus::dndStatus(); }));
        else
            QVERIFY(core().state().appStatus.isOnline());
    }

    // Closing: the close button asks for confirmation; once confirmed the window closes
    // when no call is left.
    void closeWithoutCalls()
    {
        core().online = false;
        startCore();
        core().bloc()->onWindowClose();
        CoreHarness::settle(10);
        QVERIFY(core().state().closeWindows);
        core().bloc()->cancelClose();
        CoreHarness::settle(10);
        QVERIFY(!core().state().closeWindows);
        core().bloc()->confirmClose();
        CoreHarness::settle(20);
        QVERIFY(core().state().confirmedCloseWindows);
        QCOMPARE(core().applicationCloses, 1);
    }

    void closeWithCall()
    {
        QVERIFY(startWithOneCall());
        core().bloc()->onWindowClose();
        core().bloc()->confirmClose();
        CoreHarness::settle(30);
        QVERIFY(core().state().confirmedCloseWindows);
        // The telephony controller ends the call; the window closes once it is gone.
        QVERIFY(CoreHarness::settleUntil([this] { return core().voip()->state().calls.isEmpty(); }));
        QVERIFY(CoreHarness::settleUntil([this] { return core().applicationCloses == 1; }));
    }

    // A termination signal (the desktop service's quit notice): nobody is asked, the call
    // ends and the application closes once it is gone, as after a confirmed close.
    void aTerminationSignalEndsTheCallsAndClosesUnasked()
    {
        QVERIFY(startWithOneCall());
        DesktopSleepService::instance().deliver(QStringLiteral("quit_app"));
        CoreHarness::settle(30);
        QVERIFY(!core().state().closeWindows); // no question
        QVERIFY(core().state().confirmedCloseWindows);
        QVERIFY(CoreHarness::settleUntil([this] { return core().voip()->state().calls.isEmpty(); }));
        QVERIFY(CoreHarness::settleUntil([this] { return core().applicationCloses == 1; }));
        // A second signal changes nothing.
        DesktopSleepService::instance().deliver(QStringLiteral("quit_app"));
        CoreHarness::settle(10);
        QCOMPARE(core().applicationCloses, 1);
    }

    // Three resizes: three sizes handed on, one upload 300 s after the last one.
    void resizeDebounce()
    {
        core().online = false;
        startCore();
        for (int i = 0; i < 3; ++i) {
            core().windowSize = QSize(400 + i, 700);
            core().bloc()->onWindowResized();
            core().timers.advance(20s);
        }
        CoreHarness::settle(10);
        QCOMPARE(core().appSizes.size(), 3);
        QCOMPARE(core().state().screenSize, QSize(402, 700));
        core().timers.advance(279s);
        QCOMPARE(rpcCount("saveSettings"), 0);
        core().timers.advance(2s);
        QVERIFY(CoreHarness::settleUntil([this] { return rpcCount("saveSettings") == 1; }));
        CoreHarness::settle(50);
        QVERIFY(core().cloudSaves.isEmpty());
        core().bloc()->saveSettingsToCloud(true);
        QVERIFY(CoreHarness::settleUntil([this] { return core().cloudSaves == QList<bool> { true }; }));
    }

    // A save the service refuses or never answers is shown as failed, whatever was asked;
    // the settings stay as they were and go out whole with the next save.
    void failedCloudSave_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<bool>("showResult");
        QTest::newRow("refused, from the settings menu")
            << QByteArray(R"({"result":false,"times":1})") << true;
        QTest::newRow("refused, after a resize") << QByteArray(R"({"result":false,"times":1})") << false;
        QTest::newRow("service error")
            << QByteArray(R"({"rpcError":{"code":-32000,"message":"busy"},"times":1})") << true;
    }

    void failedCloudSave()
    {
        QFETCH(QByteArray, fault);
        QFETCH(bool, showResult);
        core().online = false;
        startCore();
        auto *settings = m_env.context->repository<SettingsRepository>();
        const Settings before = settings->getSettings();
        QVERIFY(m_service.setFault(QStringLiteral("saveSettings"), parseJson(fault)));
        core().bloc()->saveSettingsToCloud(showResult);
        QVERIFY(CoreHarness::settleUntil([this] { return core().cloudSaves == QList<bool> { false }; }));
        QVERIFY(settings->getSettings() == before);

        core().bloc()->saveSettingsToCloud(true);
        QVERIFY(CoreHarness::settleUntil([this] {
            return core().cloudSaves == (QList<bool> { false, true });
        }));
        const Json calls = m_service.rpcCalls(QStringLiteral("saveSettings"));
        QVERIFY(!calls.empty());
        const Json &sent = calls.back();
        const Json params = sent["body"]["params"];
        QCOMPARE(QString::fromStdString(params.value("settings", std::string())), before.toBase64());
    }

    // A "statusChanged" for this agent: a notification and the server's status applied.
    void serverStatusChange()
    {
        core().online = false;
        startCore();
        core().bloc()->onStatusChanged(QStringLiteral("someone-else"), QStringLiteral("doNotDisturb"),
            ChangeStatusInitiator::manager, std::nullopt);
        CoreHarness::settle(30);
        QVERIFY(core().state().appStatus.isOnline());
        QVERIFY(m_notifications.received.isEmpty());
        core().bloc()->onStatusChanged(
            storedUser().qevSip(), QStringLiteral("doNotDisturb"), ChangeStatusInitiator::app, std::nullopt);
        QVERIFY(
            CoreHarness::settleUntil([this] { return core().state().appStatus == AppStatus::dndStatus(); }));
        QVERIFY(CoreHarness::settleUntil([this] { return !m_notifications.received.isEmpty(); }));
        QCOMPARE(notificationSummaries().first(),
            QStringLiteral("Status changed | Your status was changed automatically"));
    }

    // The status unit alone: a refused return to online is put back (the agent told once)
    // and asked again after 5 s, then 10 s; taken, it is shown and the timer goes.
    void theUnitAloneBacksOffARefusedReturnToOnline()
    {
        ManualTimerSource timers;
        CoreUnitRig<CoreStatus::Request> rig;
        CoreStatus unit(
            { users(), m_env.context->repository<SettingsRepository>(), &timers, nullptr }, rig.host());
        QSignalSpy failed(&unit, &CoreStatus::statusReportFailed);
        QSignalSpy changed(&unit, &CoreStatus::statusChanged);
        const QDateTime ended = QDateTime::fromMSecsSinceEpoch(timers.nowMs()).addSecs(-60);
        storeUser(storedUser().copyWith(
            { .appStatus = AppStatus::dnd1hStatus(), .dndUntil = valueOf(std::optional(ended)) }));
        rig.holder.put(rig.state().copyWith({ .appStatus = AppStatus::dnd1hStatus() }));
        QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"), { { "result", false } }));

        runTask(unit.setStatus({ AppStatus::onlineStatus() }, rig.out()));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(storedUser().appStatus(), AppStatus::dnd1hStatus());
        QCOMPARE(rig.state().appStatus, AppStatus::dnd1hStatus());
        QVERIFY(unit.isDndTimerPending());
        int asked = 0;
        for (const std::chrono::milliseconds wait : { 5000ms, 10000ms }) {
            timers.advance(wait - 1ms);
            QCOMPARE(rig.count<UserSetAppStatusCoreEvent>(), asked);
            timers.advance(1ms);
            QCOMPARE(rig.count<UserSetAppStatusCoreEvent>(), ++asked);
            const auto again = std::get<UserSetAppStatusCoreEvent>(rig.raised.last());
            QCOMPARE(again.status, AppStatus::onlineStatus());
            runTask(unit.setStatus(again, rig.out()));
        }
        QCOMPARE(failed.size(), 1);
        QCOMPARE(changed.size(), 0);

        QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"), { { "result", true } }));
        timers.advance(20s);
        QCOMPARE(rig.count<UserSetAppStatusCoreEvent>(), ++asked);
        runTask(unit.setStatus({ AppStatus::onlineStatus() }, rig.out()));
        QCOMPARE(rig.state().appStatus, AppStatus::onlineStatus());
        QCOMPARE(storedUser().appStatus(), AppStatus::onlineStatus());
        QCOMPARE(changed.size(), 1);
        QVERIFY(!unit.isDndTimerPending());
        QVERIFY(rig.failures.isEmpty());
    }

    // The status unit alone: the custom statuses filtered by name, whatever the case.
    void theUnitAloneFiltersTheCustomStatuses_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("empty") << QString() << QStringList { "Lunch", "Meeting", "Training" };
        QTest::newRow("lower case") << QStringLiteral("lu") << QStringList { "Lunch" };
        QTest::newRow("upper case") << QStringLiteral("IN") << QStringList { "Meeting", "Training" };
        QTest::newRow("no match") << QStringLiteral("x") << QStringList();
    }

    void theUnitAloneFiltersTheCustomStatuses()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, names);
        ManualTimerSource timers;
        CoreUnitRig<CoreStatus::Request> rig;
        CoreStatus unit(
            { users(), m_env.context->repository<SettingsRepository>(), &timers, nullptr }, rig.host());
        const QList<AppStatus> listed { AppStatus::customStatus(1, QStringLiteral("Lunch"), std::nullopt),
            AppStatus::customStatus(2, QStringLiteral("Meeting"), std::nullopt),
            AppStatus::customStatus(3, QStringLiteral("Training"), std::nullopt) };
        rig.holder.put(rig.state().copyWith({ .customStatuses = listed }));
        unit.filterCustomStatuses({ search }, rig.out());
        QStringList shown;
        for (const AppStatus &status : rig.state().filteredCustomStatusList())
            shown << status.name();
        QCOMPARE(shown, names);
        QCOMPARE(rig.state().customStatusList(), listed);
    }

    // The status unit alone: a refused custom status shows do-not-disturb and the error; at
    // start an untimed custom status stored before asks for do-not-disturb, a timed one
    // keeps its end; another agent's status change is not this agent's.
    void theUnitAloneHandlesTheStatusesItDoesNotReport()
    {
        ManualTimerSource timers;
        CoreUnitRig<CoreStatus::Request> rig;
        auto *settings = m_env.context->repository<SettingsRepository>();
        CoreStatus unit({ users(), settings, &timers, nullptr }, rig.host());
        QSignalSpy customErrors(&unit, &CoreStatus::customStatusError);
        // Left for online before the refusal came: nothing to show.
        unit.customStatusFailed({}, rig.out());
        QCOMPARE(customErrors.size(), 0);
        QVERIFY(rig.state().appStatus.isOnline());
        const User online = storedUser();
        storeUser(online.copyWith(
            { .appStatus = AppStatus::customStatus(5, QStringLiteral("Lunch"), std::nullopt) }));
        unit.customStatusFailed({}, rig.out());
        QCOMPARE(customErrors.size(), 1);
        QCOMPARE(rig.state().appStatus, AppStatus::dndStatus());
        storeUser(online);

        CoreState start = rig.state();
        start.user = storedUser().copyWith(
            { .appStatus = AppStatus::customStatus(5, QStringLiteral("Lunch"), std::nullopt) });
        rig.holder.put(start);
        unit.restoreDnd();
        QCOMPARE(rig.count<UserSetAppStatusCoreEvent>(), 1);
        QCOMPARE(std::get<UserSetAppStatusCoreEvent>(rig.raised.last()).status, AppStatus::dndStatus());
        start.user = storedUser().copyWith({ .appStatus = AppStatus::dnd1hStatus(),
            .dndUntil
            = valueOf(std::optional(QDateTime::fromMSecsSinceEpoch(timers.nowMs()).addSecs(600))) });
        rig.holder.put(start);
        CoreStatus restarted({ users(), settings, &timers, nullptr }, rig.host());
        restarted.restoreDnd();
        QVERIFY(restarted.isDndTimerPending());
        timers.advance(600s);
        QCOMPARE(rig.count<UserSetAppStatusCoreEvent>(), 2);
        QCOMPARE(std::get<UserSetAppStatusCoreEvent>(rig.raised.last()).status, AppStatus::onlineStatus());

        unit.statusChangedOnService(QStringLiteral("not-this-agent"), QStringLiteral("online"),
            ChangeStatusInitiator::manager, std::nullopt);
        QCOMPARE(rig.raised.size(), 2);
        QVERIFY(rig.notifications.isEmpty());
        unit.statusChangedOnService(
            storedUser().qevSip(), QStringLiteral("online"), ChangeStatusInitiator::manager, std::nullopt);
        QCOMPARE(rig.raised.size(), 3);
        QCOMPARE(rig.notifications, QStringList { "Your status was changed by administrator" });
    }
};

QTEST_MAIN(TstCoreStatus)
#include "tst_core_status.moc"
