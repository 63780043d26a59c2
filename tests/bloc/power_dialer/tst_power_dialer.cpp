// The power dialer over the local service's campaign and the telephony controller on the
// scriptable user agent, on a clock the test moves: a whole campaign with its countdowns,
// a failed call, a pause, a skip and the last row; the acknowledgements the service
// receives; a pause during the fetch of a row or during the short wait after an unanswered
// row, and a call taken meanwhile, hold the next row undialled; an incoming call during the
// countdown stops it; the event channel's callbacks.

#include "app/notifications/freedesktop_notifications_manager.h"
#include "bloc/power_dialer/power_dialer_bloc.h"
#include "bloc/power_dialer/power_dialer_routes.h"
#include "bloc/provider/app_context.h"
#include "repositories/user_repository.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/demo_sign_in.h"
#include "support/desktop_peers.h"
#include "support/local_service_fixture.h"
#include "support/voip_harness.h"

#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

class TstPowerDialer : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    DBusSession m_bus;
    TestNotificationServer m_notifications;
    std::unique_ptr<VoipHarness> m_voip;
    std::unique_ptr<RouteScope> m_scope;
    QPointer<PowerDialerBloc> m_dialer;

    VoipHarness &voip() const { return *m_voip; }
    const PowerDialerState &dialer() const { return m_dialer->state(); }

    /// The numbers the agent's user agent was asked to call, in order.
    QStringList dialled() const
    {
        QStringList numbers;
        for (const auto &placed : voip().agent()->placedCalls)
            numbers << placed.target;
        return numbers;
    }

    /// "15 ok, 16 fail" as the service received the acknowledgements (of a staff member's own
    /// campaign when given).
    QString acks(const QString &staffId = {})
    {
        QStringList parts;
        const Json campaign = m_service.control("GET",
            QStringLiteral("/control/power-dialer")
                + (staffId.isEmpty() ? QString() : QStringLiteral("?staffId=") + staffId));
        for (const Json &ack : campaign["acks"])
            parts << QString::number(ack["id"].get<qint64>()) + u' ' + QString::fromStdString(ack["status"]);
        return parts.join(QStringLiteral(", "));
    }

    bool waitForDialled(int count) const
    {
        return QTest::qWaitFor([&] { return int(voip().agent()->placedCalls.size()) >= count; }, 5000);
    }

    bool waitForLoaded() const
    {
        return QTest::qWaitFor([&] { return dialer().isLoaded(); }, 5000);
    }

    /// The call placed last: answered by the far end, then hung up.
    void answerAndHangUpLast()
    {
        FakeSipCall *call = voip().lastPlaced();
        QVERIFY(call);
        call->emitReport(SipCallEvent::progress, 180);
        call->emitReport(SipCallEvent::accepted);
        call->emitReport(SipCallEvent::confirmed);
        VoipHarness::settle();
        call->emitReport(SipCallEvent::ended, 0, SipOriginator::remote);
        VoipHarness::settle();
    }

    void advanceSeconds(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            voip().timers.advance(1000ms);
            VoipHarness::settle(10);
        }
    }

    void setTimeoutBetweenCalls(const QString &seconds)
    {
        voip().setSettings([seconds](const Settings &s) {
            return s.copyWith({ .powerDialerSettings
                = s.powerDialerSettings().copyWith({ .timeoutBetweenCalls = seconds }) });
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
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
        UserRepository *users = m_env.context->repository<UserRepository>();
        const User user = users->getUser()->copyWith(
            { .campaignsHasNumbersForPowerDialer = true, .hasAccessToPowerDialer = true });
        runTask(users->setUser(user));
        openDialer();
    }

    /// The telephony harness and the dialer as the main page's route makes it, for the user
    /// signed in.
    void openDialer()
    {
        m_voip = std::make_unique<VoipHarness>(*m_env.context);
        // made the way the main page's route makes it, on the harness's clock
        m_scope = std::make_unique<RouteScope>(
            m_env.context.get(), std::vector<Provider> { powerDialerBlocProvider(&m_voip->timers) });
        m_dialer = m_scope->get<PowerDialerBloc>();
        QVERIFY(m_dialer);
        VoIPEnvironment environment;
        environment.powerDialer = m_dialer;
        voip().start(environment);
        voip().lineUp();
        setTimeoutBetweenCalls(QStringLiteral("3"));
    }

    void cleanup()
    {
        m_voip.reset();
        if (m_scope)
            runTask(m_scope->close());
        m_scope.reset();
        m_env.clear();
    }

    void startsStoppedWithTheStoredFlags()
    {
        QVERIFY(dialer().isLoaded());
        QVERIFY(dialer().hasAccessToPowerDialer && dialer().campaignsHasNumbersForPowerDialer);
        QVERIFY(!dialer().isStarted);
        QVERIFY(dialer().isVisible());
        QVERIFY(!m_dialer->isPowerDialerStarted());
    }

    // Row 15 answered and hung up: "ok", a countdown of 3, 2, 1, 0; a pause during the next
    // countdown stops it; start dials row 16, which nobody answers: "fail" and the next row
    // 1.5 s later without a countdown; row 17 is the last: after it the campaign is over.
    void wholeCampaign()
    {
        m_dialer->start(voip().bloc());
        QVERIFY(waitForDialled(1));
        QVERIFY(waitForLoaded());
        QCOMPARE(dialled(), QStringList { "+493012345678" });
        QVERIFY(dialer().isStarted && !dialer().isPaused && !dialer().isTimer);
        QCOMPARE(dialer().phoneNumber(), QStringLiteral("+493012345678"));
        QVERIFY(m_dialer->isPowerDialerStarted());
        QTRY_COMPARE(voip().state().calls.size(), 1);
        QCOMPARE(voip().state().calls.first().type(), ExtendedCallTypes::powerDialer);

        answerAndHangUpLast();
        QTRY_COMPARE(acks(), QStringLiteral("15 ok"));
        QTRY_VERIFY(dialer().isTimer);
        QCOMPARE(dialer().timeToCall, 3);
        QCOMPARE(dialer().countdownText(), QStringLiteral("00:03"));
        QList<int> shown;
        for (int i = 0; i < 2; ++i) {
            advanceSeconds(1);
            shown << dialer().timeToCall;
        }
        QCOMPARE(shown, (QList<int> { 2, 1 }));
        QCOMPARE(dialled().size(), 1);
        advanceSeconds(1);
        QVERIFY(waitForDialled(2));
        QVERIFY(waitForLoaded());
        QCOMPARE(dialled().last(), QStringLiteral("+493012345679"));
        QVERIFY(!dialer().isTimer);

        // nobody answers row 16: fail, and row 17 at once after 1.5 s
        voip().lastPlaced()->emitReport(SipCallEvent::failed, 480);
        VoipHarness::settle();
        QTRY_COMPARE(acks(), QStringLiteral("15 ok, 16 fail"));
        QVERIFY(!dialer().isTimer);
        voip().timers.advance(1500ms);
        QVERIFY(waitForDialled(3));
        QVERIFY(waitForLoaded());
        QCOMPARE(dialled().last(), QStringLiteral("+493012345680"));
        QVERIFY(dialer().powerDialerData && dialer().powerDialerData->isLastNumber());

        answerAndHangUpLast();
        QTRY_COMPARE(acks(), QStringLiteral("15 ok, 16 fail, 17 ok"));
        QTRY_VERIFY(!dialer().campaignsHasNumbersForPowerDialer);
        QVERIFY(!dialer().isStarted && !dialer().isVisible());
        QVERIFY(!m_env.context->repository<UserRepository>()->getUser()->campaignsHasNumbersForPowerDialer());
        advanceSeconds(5);
        QCOMPARE(dialled().size(), 3);
    }

    // The panel's pause during the countdown stops it for good; next (start) during the
    // countdown dials the next row at once.
    void pauseAndSkipDuringTheCountdown()
    {
        m_dialer->start(voip().bloc());
        QVERIFY(waitForDialled(1) && waitForLoaded());
        answerAndHangUpLast();
        QTRY_VERIFY(dialer().isTimer);

        m_dialer->pause();
        QTRY_VERIFY(dialer().isPaused);
        QTRY_VERIFY(!dialer().isTimer);
        QVERIFY(!m_dialer->isCountdownRunning());
        advanceSeconds(5);
        QCOMPARE(dialled().size(), 1);

        m_dialer->start(voip().bloc());
        QVERIFY(waitForDialled(2) && waitForLoaded());
        QVERIFY(!dialer().isPaused);
        answerAndHangUpLast();
        QTRY_VERIFY(dialer().isTimer);
        m_dialer->start(voip().bloc()); // next
        QVERIFY(waitForDialled(3) && waitForLoaded());
        QVERIFY(!dialer().isTimer && !m_dialer->isCountdownRunning());
        QCOMPARE(dialled().last(), QStringLiteral("+493012345680"));
    }

    // Nobody answers a row; the agent pauses within the 1.5 s before the next one: the pause
    // holds, no row is dialled, and the call page closes as after any last call.
    void pauseDuringTheRestartHolds()
    {
        m_dialer->start(voip().bloc());
        QVERIFY(waitForDialled(1) && waitForLoaded());
        voip().lastPlaced()->emitReport(SipCallEvent::failed, 480);
        VoipHarness::settle();
        QTRY_COMPARE(acks(), QStringLiteral("15 fail"));
        voip().timers.advance(700ms);
        VoipHarness::settle();
        m_dialer->pause();
        QTRY_VERIFY(dialer().isPaused);
        voip().timers.advance(800ms);
        VoipHarness::settle(100);
        QCOMPARE(dialled().size(), 1);
        QVERIFY(dialer().isPaused && dialer().isLoaded());
        QVERIFY(!m_dialer->isPowerDialerStarted());
        // the close of the page three seconds after the last call is not held back
        advanceSeconds(3);
        QTRY_VERIFY(voip().state().isCloseCallView);
        advanceSeconds(3);
        QCOMPARE(dialled().size(), 1);

        m_dialer->start(voip().bloc());
        QVERIFY(waitForDialled(2) && waitForLoaded());
        QCOMPARE(dialled().last(), QStringLiteral("+493012345679"));
    }

    // A row nobody answers (or that is busy): after the last row the call page closes with
    // the short wait, and the campaign is over; after a middle row it stays for the next row,
    // which is dialled then.
    void unansweredRowAndTheCallPage_data()
    {
        QTest::addColumn<bool>("lastRow");
        QTest::addColumn<int>("code");
        QTest::newRow("last row, not answered") << true << 480;
        QTest::newRow("last row, busy") << true << 486;
        QTest::newRow("middle row, not answered") << false << 480;
        QTest::newRow("middle row, busy") << false << 486;
    }

    void unansweredRowAndTheCallPage()
    {
        QFETCH(bool, lastRow);
        QFETCH(int, code);
        Json rows
            = Json::array({ Json { { "id", 31 }, { "phone_number", "+493012340031" }, { "fio", "" } } });
        if (!lastRow)
            rows.push_back(Json { { "id", 32 }, { "phone_number", "+493012340032" }, { "fio", "" } });
        m_service.control("POST", QStringLiteral("/control/power-dialer"), Json { { "rows", rows } });
        m_dialer->start(voip().bloc());
        QVERIFY(waitForDialled(1) && waitForLoaded());
        QCOMPARE(dialer().powerDialerData->isLastNumber(), lastRow);
        voip().lastPlaced()->emitReport(SipCallEvent::failed, code, SipOriginator::remote);
        VoipHarness::settle();
        QTRY_COMPARE(acks(), QStringLiteral("31 fail"));
        QVERIFY(!voip().state().isCloseCallView);
        voip().timers.advance(1500ms);
        VoipHarness::settle(100);
        if (lastRow) {
            QTRY_VERIFY(voip().state().isCloseCallView);
            QTRY_VERIFY(!dialer().campaignsHasNumbersForPowerDialer);
            QCOMPARE(dialled().size(), 1);
        } else {
            QVERIFY(waitForDialled(2) && waitForLoaded());
            QCOMPARE(dialled().last(), QStringLiteral("+493012340032"));
            QVERIFY(!voip().state().isCloseCallView);
            advanceSeconds(4);
            QVERIFY(!voip().state().isCloseCallView);
        }
    }

    // The second demo agent signs in with a campaign of her own that has numbers, and the
    // administrator's debug level; her dialer calls the campaign's numbers in turn: the one a
    // demo phone answers, the busy one, and the last one, which nobody answers; then the
    // campaign is over and the call page closes.
    void theSecondDemoAgentsCampaign()
    {
        cleanup();
        m_env.rebuild();
        const User user = signInDemoAgent(
            *m_env.appRepository(), QStringLiteral("dialer@demo.quorvanta.test"), QStringLiteral("1005"));
        QCOMPARE(user.debugLevel(), DebugLevel::admin);
        QVERIFY(user.hasAccessToPowerDialer() && user.campaignsHasNumbersForPowerDialer());
        QCOMPARE(user.staffId(), qint64(5004));
        openDialer();
        setTimeoutBetweenCalls(QStringLiteral("3"));
        QVERIFY(dialer().isVisible());

        m_dialer->start(voip().bloc());
        QVERIFY(waitForDialled(1) && waitForLoaded());
        QCOMPARE(dialled(), QStringList { "5550101" });
        answerAndHangUpLast();
        QTRY_COMPARE(acks(QStringLiteral("5004")), QStringLiteral("501 ok"));
        advanceSeconds(3);
        QVERIFY(waitForDialled(2) && waitForLoaded());
        QCOMPARE(dialled().last(), QStringLiteral("5550102"));
        voip().lastPlaced()->emitReport(SipCallEvent::failed, 486, SipOriginator::remote);
        VoipHarness::settle();
        voip().timers.advance(1500ms);
        QVERIFY(waitForDialled(3) && waitForLoaded());
        QCOMPARE(dialled().last(), QStringLiteral("5550103"));
        QVERIFY(dialer().powerDialerData->isLastNumber());
        voip().lastPlaced()->emitReport(SipCallEvent::failed, 487, SipOriginator::local);
        VoipHarness::settle();
        voip().timers.advance(1500ms);
        VoipHarness::settle(100);
        QTRY_COMPARE(acks(QStringLiteral("5004")), QStringLiteral("501 ok, 502 fail, 503 fail"));
        QTRY_VERIFY(!dialer().campaignsHasNumbersForPowerDialer);
        QTRY_VERIFY(voip().state().isCloseCallView);
        // the shared campaign of the other staff was not touched
        QCOMPARE(acks(), QString());
    }

    void holdsTheRowFetchedDuringAPause_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("pause button") << "pause";
        QTest::newRow("incoming call taken") << "answer";
    }

    // The row arrives after the agent paused (or took a call): it is shown, not dialled, and
    // the dialer stays paused until started again.
    void holdsTheRowFetchedDuringAPause()
    {
        QFETCH(QString, meanwhile);
        Json fault { { "delayMs", 600 }, { "times", 1 } };
        QVERIFY(m_service.setFault(QStringLiteral("GET /powerdialer/campaign-rows/staffs/"), fault));
        m_dialer->start(voip().bloc());
        QTRY_COMPARE(dialer().status, PowerDialerState::Status::loading);
        if (meanwhile == "pause") {
            m_dialer->pause();
        } else {
            FakeSipCall *call = voip().incoming(QStringLiteral("IN"), QStringLiteral("201"));
            voip().bloc()->accept(QStringLiteral("IN"));
            VoipHarness::settle();
            call->emitReport(SipCallEvent::accepted);
            call->emitReport(SipCallEvent::confirmed);
        }
        QVERIFY(waitForLoaded());
        VoipHarness::settle(100);
        QCOMPARE(dialled(), QStringList {});
        QVERIFY(dialer().isPaused);
        QCOMPARE(dialer().phoneNumber(), QStringLiteral("+493012345678"));
        QVERIFY(!m_dialer->isPowerDialerStarted());
    }

    // An incoming call that rings during the countdown pauses the dialer: no row is dialled
    // over it when the countdown would have ended.
    void incomingCallDuringTheCountdown()
    {
        m_dialer->start(voip().bloc());
        QVERIFY(waitForDialled(1) && waitForLoaded());
        answerAndHangUpLast();
        QTRY_VERIFY(dialer().isTimer);
        voip().incoming(QStringLiteral("IN"), QStringLiteral("201"));
        QTRY_VERIFY(dialer().isPaused);
        QTRY_VERIFY(!dialer().isTimer);
        advanceSeconds(5);
        QCOMPARE(dialled().size(), 1);
    }

    void failedFetchShowsTheError()
    {
        Json fault { { "httpStatus", 500 }, { "times", 1 } };
        QVERIFY(m_service.setFault(QStringLiteral("GET /powerdialer/campaign-rows/staffs/"), fault));
        m_dialer->start(voip().bloc());
        QTRY_COMPARE(dialer().status, PowerDialerState::Status::error);
        QVERIFY(!dialer().errorText.isEmpty());
        QVERIFY(dialer().isVisible());
        QVERIFY(!m_dialer->isPowerDialerStarted());
        m_dialer->start(voip().bloc());
        QVERIFY(waitForDialled(1) && waitForLoaded());
    }

    // The event channel's news for this agent change the flags (and the stored user); news
    // for another agent's SIP name change nothing; the internet coming back reads them again.
    void eventChannelNews()
    {
        const QString own = m_env.context->repository<UserRepository>()->getUser()->qevSip();
        m_dialer->onStaffWasRemovedFromPowerDialer(QStringLiteral("somebody-else"));
        VoipHarness::settle();
        QVERIFY(dialer().hasAccessToPowerDialer);

        m_dialer->onStaffWasRemovedFromPowerDialer(own);
        QTRY_VERIFY(!dialer().hasAccessToPowerDialer);
        QVERIFY(!dialer().isVisible());

        m_dialer->onStaffWasAddedToPowerDialer(own);
        QTRY_VERIFY(dialer().hasAccessToPowerDialer && dialer().campaignsHasNumbersForPowerDialer);

        m_dialer->add(PowerDialerHasNewNumbersEvent { false });
        QTRY_VERIFY(!dialer().campaignsHasNumbersForPowerDialer);
        m_dialer->onPowerDialerHasNewNumbers(own);
        QTRY_VERIFY(dialer().campaignsHasNumbersForPowerDialer);

        UserRepository *users = m_env.context->repository<UserRepository>();
        runTask(users->setUser(users->getUser()->copyWith({ .hasAccessToPowerDialer = false })));
        m_dialer->onInternetOnline();
        QTRY_VERIFY(!dialer().hasAccessToPowerDialer);
    }
};

QTEST_GUILESS_MAIN(TstPowerDialer)
#include "tst_power_dialer.moc"
