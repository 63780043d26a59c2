// The call history of calls that really happened: the demo agent's telephony controller, on
// our user agent registered as the agent's line 1001 at a kamailio on 127.0.0.1 that mirrors
// its SIP messages to the local service, takes a call, misses one and places one with a
// customer's phone (5550100, another of our agents); the call history controller made as the
// main page makes it then lists them with their direction, number, name, talk time and outcome,
// and the missed one among the missed calls.

#include "app/notifications/freedesktop_notifications_manager.h"
#include "bloc/call_history/call_history_bloc.h"
#include "bloc/call_history/call_history_routes.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "media/gst_media_engine.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/desktop_peers.h"
#include "support/kamailio_desk.h"
#include "support/kamailio_server.h"
#include "support/local_service_fixture.h"
#include "support/media_loopback.h"

#include <QDeadlineTimer>
#include <QTest>

#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int waitMs = 15000;
const QString kAgentLine = QStringLiteral("1001"); // the demo agent's line
const QString kCustomer = QStringLiteral("5550100"); // the demo line's caller (Petra Caller)

using Desk = KamailioDesk;

} // namespace

class TstCallHistoryKamailio : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_home; ///< only the temporary home of the program
    DBusSession m_bus;
    TestNotificationServer m_notifications;
    std::unique_ptr<KamailioServer> m_server;
    std::unique_ptr<GstMediaEngine> m_media;
    Desk m_agent;
    Desk m_customer;

    /// `from` calls `to`; the call's id at `to` once it rings there.
    QString ring(Desk &from, Desk &to)
    {
        from.bloc->callNumber(to.user);
        if (!QTest::qWaitFor([&] { return to.state().calls.size() == 1; }, waitMs))
            return {};
        return to.state().calls.first().callId();
    }

    /// `from` calls `to`, `to` answers, they talk for a while and `hangsUp` ends the call.
    bool talk(Desk &from, Desk &to, Desk &hangsUp)
    {
        const QString id = ring(from, to);
        if (id.isEmpty())
            return false;
        to.bloc->accept(id);
        if (!QTest::qWaitFor([&] { return to.talking(id) && from.talking(id); }, waitMs))
            return false;
        QTest::qWait(1600); // at least a second of conversation
        hangsUp.bloc->end(id);
        return QTest::qWaitFor(
            [&] { return from.state().calls.isEmpty() && to.state().calls.isEmpty(); }, waitMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.useTemporaryHome());
        m_service.takeCallReports();
        QString error;
        QVERIFY2(openDesktopPeers(m_bus, m_notifications, m_service, &error), qPrintable(error));
        QVERIFY(m_service.callReportsPort() != 0);
        m_server = std::make_unique<KamailioServer>(
            KamailioServer::Options { .relay = false, .callReportsPort = m_service.callReportsPort() });
        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
        m_media = std::make_unique<GstMediaEngine>(loopbackMediaConfig());
        m_agent.user = kAgentLine;
        m_customer.user = kCustomer;
        m_agent.open(*m_media, *m_server);
        m_customer.open(*m_media, *m_server);
        QTRY_VERIFY_WITH_TIMEOUT(m_agent.isUp() && m_customer.isUp(), waitMs);
    }

    void cleanupTestCase()
    {
        for (Desk *desk : { &m_agent, &m_customer }) {
            desk->closeController();
            desk->clear();
        }
        m_server.reset();
        closeDesktopPeers(m_service);
    }

    void callsMadeAndTakenAreListed()
    {
        // A call taken and ended by the customer, a call the customer gave up while it rang,
        // a call placed by the agent and ended by the agent.
        QVERIFY(talk(m_customer, m_agent, m_customer));
        const QString missed = ring(m_customer, m_agent);
        QVERIFY(!missed.isEmpty());
        QTest::qWait(300);
        m_customer.bloc->end(m_customer.state().calls.first().callId());
        QTRY_VERIFY_WITH_TIMEOUT(
            m_agent.state().calls.isEmpty() && m_customer.state().calls.isEmpty(), waitMs);
        QVERIFY(talk(m_agent, m_customer, m_agent));

        auto scope = std::make_unique<RouteScope>(m_agent.env.context.get(),
            std::vector<Provider> { share<VoIPBloc>(QStringLiteral("voipBloc"),
                                        [this](RouteScope &) { return m_agent.bloc.data(); }),
                callHistoryBlocProvider() });
        auto *history = scope->get<CallHistoryBloc>();
        QVERIFY(history);
        // The lists are cached for five seconds and refreshed behind the shown ones: the page
        // shows the session's calls at the latest once the cache has been refreshed.
        const auto recorded = [history] {
            int count = 0;
            for (const MyCall &call : history->state().myCallsList)
                count += call.getCallerNumber() == kCustomer ? 1 : 0;
            return count;
        };
        history->load();
        QTRY_COMPARE_WITH_TIMEOUT(history->state().status, CallHistoryState::Status::loaded, waitMs);
        for (QDeadlineTimer deadline(20000); recorded() < 3 && !deadline.hasExpired();) {
            QTest::qWait(1000);
            history->load();
            QTRY_COMPARE_WITH_TIMEOUT(history->state().status, CallHistoryState::Status::loaded, waitMs);
        }

        // Newest first, before the seeded rows of earlier days.
        const QList<MyCall> own = history->state().myCallsList;
        QVERIFY(own.size() >= 3);
        const auto check = [&](int i, const char *type, const char *disposition, bool talked) {
            const MyCall &call = own.at(i);
            QCOMPARE(call.getCallType(), QString::fromLatin1(type));
            QCOMPARE(call.getCallerNumber(), kCustomer);
            QCOMPARE(call.disposition(), QString::fromLatin1(disposition));
            QCOMPARE(call.clientName(), QStringLiteral("Petra Caller"));
            if (talked)
                QVERIFY2(
                    call.billsec() >= 1 && call.billsec() <= 5, qPrintable(QString::number(call.billsec())));
            else
                QCOMPARE(call.billsec(), 0);
            QCOMPARE(call.callDateTime().date(), QDate::currentDate());
        };
        check(0, "outgoing", "ANSWERED", true);
        check(1, "incoming", "NO ANSWER", false);
        check(2, "incoming", "ANSWERED", true);
        QCOMPARE(own.at(0).caller(), kAgentLine);
        QCOMPARE(own.at(2).dst(), kAgentLine);
        // The page draws the one not taken in red.
        const QList<CallHistoryRow> rows = history->state().myCalls();
        QCOMPARE(rows.at(1).failed, true);
        QCOMPARE(rows.at(0).failed, false);

        const QList<MissedCall> missedCalls = history->state().missedCallsList;
        QVERIFY(!missedCalls.isEmpty());
        QCOMPARE(missedCalls.first().getCallerNumber(), kCustomer);
        QCOMPARE(missedCalls.first().disposition(), QStringLiteral("NO ANSWER"));
        QCOMPARE(missedCalls.first().callDateTime().date(), QDate::currentDate());
        runTask(scope->close());
    }
};

QTEST_MAIN(TstCallHistoryKamailio)
#include "tst_call_history_kamailio.moc"
