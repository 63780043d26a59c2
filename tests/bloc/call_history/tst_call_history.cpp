// The call history controller and its repository against the local service: both lists
// through the five-second caches on a clock the test moves, the reloads on a change in the
// number of calls and on the contact book's first load, the error state, and the rows as
// the page draws them.

#include "bloc/call_history/call_history_bloc.h"
#include "bloc/call_history/call_history_routes.h"
#include "bloc/provider/app_context.h"
#include "repositories/call_history_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"
#include "support/voip_harness.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// Names the RPC twice over: missedCallsRequests() counts the service's calls by it and setFault()
// replaces its answer by it. It has to match what the repository sends, or the counts stay at zero
// and the faults never strike.
const QString kMissedMethod = QStringLiteral("getDataForMissedCallsForQEV");

MyCall myCall(const Json &json)
{
    return MyCall::fromJson(json);
}

} // namespace

// The service, the signed-in context and its repositories serve the whole run, while the telephony
// harness, the contact book, the route scope and the controller are made anew for each test.
// Whatever outlives a test (cached lists, stored settings, faults) is therefore put back in init()
// or by the test that changed it.
class TstCallHistory : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    // The repository's idea of now. Tests add seconds to it instead of waiting, so a held list
    // ages only when a test says so.
    CacheClock::TimePoint m_now = CacheClock::systemNow();
    std::unique_ptr<VoipHarness> m_voip;
    std::unique_ptr<FakeContactBookStates> m_contactBook;
    std::unique_ptr<RouteScope> m_scope;
    // Borrowed from m_scope and set to null whenever the scope goes, because the pointer is of no
    // use after that.
    CallHistoryBloc *m_bloc = nullptr;
    // One entry per stateChanged signal since makeBloc() or the last clear(), so the state a
    // controller starts in is not among them.
    QList<CallHistoryState::Status> m_statuses;

    CallHistoryRepository *repository() const { return m_env.context->repository<CallHistoryRepository>(); }

    int myCallsRequests()
    {
        int count = 0;
        // The list of own calls is fetched by a plain HTTP path, not by RPC, so it is counted by a
        // piece of that path. A logged request without a path reads as an empty string and counts
        // as 0.
        for (const Json &request : m_service.requests())
            count += request.value("path", std::string()).find("/calls/list") != std::string::npos ? 1 : 0;
        return count;
    }
    int missedCallsRequests() { return int(m_service.rpcCalls(kMissedMethod).size()); }

    /// The controller as the main page's route makes it, beside the harness's telephony controller.
    void makeBloc()
    {
        // The providers capture plain pointers and own nothing: the harness and the contact book
        // stay with the test object. That is why cleanup() closes and drops the scope before it
        // resets either of them.
        VoipHarness *voip = m_voip.get();
        std::vector<Provider> providers;
        providers.push_back(
            share<VoIPBloc>(QStringLiteral("voipBloc"), [voip](RouteScope &) { return voip->bloc(); }));
        test::FakeContactBookStates *contactBook = m_contactBook.get();
        // The return type is spelled out so that the controller gets the fake under its base type,
        // while the tests keep the fake itself and can emit loaded() on it.
        providers.push_back(callHistoryBlocProvider(
            [contactBook](RouteScope &) -> VoIPContactBookStates * { return contactBook; }));
        m_scope = std::make_unique<RouteScope>(m_env.context.get(), std::move(providers));
        m_bloc = m_scope->get<CallHistoryBloc>();
        // A failing QVERIFY returns from makeBloc() alone, not from init(), so makeBloc() stays
        // the last step there.
        QVERIFY(m_bloc);
        // Emptied before connecting, as the list is a member and still holds the statuses of the
        // test before.
        m_statuses.clear();
        connect(m_bloc, &BlocBase::stateChanged, this, [this] { m_statuses << m_bloc->state().status; });
    }

    // Looks at the present state only. After a second load() it may already hold on the older
    // lists, so tests that need the refreshed ones wait on a size or a request count as well.
    bool loaded() const { return m_bloc->state().status == CallHistoryState::Status::loaded; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        // The context is rebuilt once the temporary home and the service are there, and the
        // sign-in comes last because it needs both the rebuilt repository and a service that
        // answers.
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
    }

    void init()
    {
        // Clears the request log and any fault of the test before, so the counts below can be
        // compared with plain numbers such as 1 and 2.
        QVERIFY(m_service.reset());
        m_now = CacheClock::systemNow();
        // The lambda reads m_now at every call, so a later `m_now += 6s` takes effect without
        // setting the clock again.
        repository()->setClock([this] { return m_now; });
        // The repository outlives the test, and so would its lists. Without this a first load
        // could be served from the cache of the previous test and make no request at all.
        runTask(repository()->dispose());
        m_voip = std::make_unique<VoipHarness>(*m_env.context);
        m_voip->start();
        m_contactBook = std::make_unique<FakeContactBookStates>();
        makeBloc();
    }

    void cleanup()
    {
        // A test may have closed and dropped the scope itself, as
        // aClosedControllerTakesNoDeferredUpdate() does. Otherwise the closing task is run to its
        // end before the scope is deleted.
        if (m_scope)
            runTask(m_scope->close());
        m_scope.reset();
        m_bloc = nullptr;
        m_voip->close();
        m_voip.reset();
        m_contactBook.reset();
    }

    void cleanupTestCase()
    {
        m_env.clear();
        m_service.stop();
    }

    void aLoadShowsBothListsAndTheCacheSparesRequestsForFiveSeconds()
    {
        m_bloc->load();
        QTRY_VERIFY(loaded());
        QCOMPARE(m_statuses.first(), CallHistoryState::Status::loaded); // the initial state was loading
        QCOMPARE(m_bloc->state().myCallsList.size(), 4);
        QCOMPARE(m_bloc->state().missedCallsList.size(), 5);
        QVERIFY(m_bloc->state().user.has_value());
        QCOMPARE(myCallsRequests(), 1);
        QCOMPARE(missedCallsRequests(), 1);

        // Within five seconds a new load shows the held lists and asks nothing.
        m_now += 4s;
        m_statuses.clear();
        m_bloc->load();
        // Even a load served from the cache passes through loading. Comparing the whole list also
        // proves that nothing came before, between or after the two by then.
        QTRY_COMPARE(m_statuses,
            (QList<CallHistoryState::Status> {
                CallHistoryState::Status::loading, CallHistoryState::Status::loaded }));
        // A request that must not happen cannot be waited for, so the event loop gets 100 ms in
        // which a stray one would show in the counts.
        VoipHarness::settle(100);
        QCOMPARE(myCallsRequests(), 1);
        QCOMPARE(missedCallsRequests(), 1);
    }

    void anOlderCacheShowsTheHeldListsAtOnceThenTheRefreshedOnes()
    {
        m_bloc->load();
        QTRY_VERIFY(loaded());
        Json row = Json::object();
        row["client_id"] = "1";
        row["calldate"] = "2026-01-02 10:00:00";
        row["client"] = "+380441234567";
        row["dst"] = "1001";
        row["call_type"] = "in";
        row["disposition"] = "NO ANSWER";
        row["client_name"] = "";
        row["qvrta_contact_id"] = "0";
        row["scheme_name"] = "Night line";
        Json fresh = Json::array();
        fresh.push_back(row);
        // Only the missed calls get a new answer. The own calls keep coming from the service's
        // usual data, hence one row in the first list and still four in the second.
        QVERIFY(m_service.setFault(kMissedMethod, Json { { "result", fresh } }));

        // Six seconds is past the five the cache is fresh for, so the held lists are shown and a
        // refresh runs behind them.
        m_now += 6s;
        m_bloc->load();
        QTRY_VERIFY(loaded());
        // The held five first, then the one row the service now sends.
        QTRY_COMPARE(m_bloc->state().missedCallsList.size(), 1);
        QCOMPARE(m_bloc->state().missedCallsList.first().schemeName(), QStringLiteral("Night line"));
        QCOMPARE(m_bloc->state().myCallsList.size(), 4);
        // One request for the first load and one for the refresh.
        QCOMPARE(missedCallsRequests(), 2);

        // A refresh that brings the same lists changes nothing that is shown.
        m_now += 6s;
        m_statuses.clear();
        m_bloc->load();
        // The refresh stamped the lists at 6 s and the clock now stands at 12 s, so they are stale
        // again and a third request goes out. Waiting for it first ensures that the comparison
        // below covers a refresh that really ran.
        QTRY_COMPARE(missedCallsRequests(), 3);
        VoipHarness::settle(100);
        QCOMPARE(m_statuses,
            (QList<CallHistoryState::Status> {
                CallHistoryState::Status::loading, CallHistoryState::Status::loaded }));
    }

    void aFailedFirstFetchEndsInTheErrorStateAndReloadRecovers()
    {
        // The caches are empty after init(), so there is no held list to show in place of the
        // failure and the service's message has to reach the state.
        QVERIFY(m_service.setFault(kMissedMethod,
            Json { { "rpcError", Json { { "code", -32000 }, { "message", "Reports are down" } } } }));
        m_bloc->load();
        QTRY_COMPARE(m_bloc->state().status, CallHistoryState::Status::error);
        QVERIFY2(m_bloc->state().error.contains(QStringLiteral("Reports are down")),
            qPrintable(m_bloc->state().error));

        // Lifts the fault. The clock has not moved since the failed read, so the five rows below
        // also show that a failure is not held for five seconds as an answer would be.
        QVERIFY(m_service.reset());
        m_bloc->load();
        QTRY_VERIFY(loaded());
        QCOMPARE(m_bloc->state().missedCallsList.size(), 5);
    }

    void onlyAChangeInTheNumberOfCallsReloads()
    {
        m_bloc->load();
        QTRY_VERIFY(loaded());
        // The clock stands still in this test, so the count must stay the same even though the
        // controller loads again.
        const int before = myCallsRequests();
        m_statuses.clear();

        // The line coming up changes the telephony state, not the number of calls.
        m_voip->lineUp();
        VoipHarness::settle(100);
        QVERIFY(!m_statuses.contains(CallHistoryState::Status::loading));

        // The number of calls goes from 0 to 1, which is the change that makes the controller
        // load.
        m_voip->incoming(QStringLiteral("history-a"), QStringLiteral("201"));
        QTRY_VERIFY(m_statuses.contains(CallHistoryState::Status::loading));
        QTRY_VERIFY(loaded());
        QCOMPARE(myCallsRequests(), before); // within five seconds: the held list
    }

    void theFirstContactBookLoadEmptiesTheCachesAndReloadsOnce()
    {
        m_bloc->load();
        QTRY_VERIFY(loaded());
        QCOMPARE(myCallsRequests(), 1);

        // No time passes on the test's clock, so a second request can come only from caches that
        // were emptied, not from lists grown old.
        Q_EMIT m_contactBook->loaded();
        QTRY_COMPARE(myCallsRequests(), 2);
        QTRY_COMPARE(missedCallsRequests(), 2);
        QTRY_VERIFY(loaded());

        // A later load of the contact book must leave the caches alone; 200 ms is left for a wrong
        // third request to appear.
        Q_EMIT m_contactBook->loaded();
        VoipHarness::settle(200);
        QCOMPARE(myCallsRequests(), 2);
    }

    // The contact book's first load empties the caches while the page's first read waits on
    // the service: the read is cancelled, and the page goes on loading (no error, no alert
    // with "the operation was cancelled") until the lists of the new read are there.
    void theFirstContactBookLoadDuringAReadShowsNoError()
    {
        // The delay applies to one request. The read that replaces the cancelled one is answered
        // without it.
        QVERIFY(m_service.setFault(
            QStringLiteral("GET /api/calls/list"), { { "delayMs", 800 }, { "times", 1 } }));
        m_bloc->load();
        // Waits until the first read has reached the service, so that the signal falls within its
        // 800 ms of waiting.
        QTRY_COMPARE(myCallsRequests(), 1);
        Q_EMIT m_contactBook->loaded();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), 10000);
        // Longer than the 800 ms delay, so the late answer to the cancelled read has come and gone
        // before the statuses are checked.
        VoipHarness::settle(1000);
        QVERIFY2(!m_statuses.contains(CallHistoryState::Status::error),
            qPrintable(QStringLiteral("an error showed: ") + m_bloc->state().error));
        QVERIFY(loaded());
        QVERIFY(!m_bloc->state().myCallsList.isEmpty());
    }

    void theStoredPeriodAndLimitGoWithTheRequests()
    {
        // Kept to be written back at the end: settings live in the shared context, and
        // m_service.reset() does not restore them for the next test.
        const Settings stored = m_env.context->repository<SettingsRepository>()->getSettings();
        // Both copies change just the named fields, so the rest of the stored settings goes along
        // unchanged.
        const Settings changed = stored.copyWith(
            { .callHistorySettings = stored.callHistorySettings().copyWith(
                  { .periodInDays = QStringLiteral("60"), .callsLimit = QStringLiteral("3") }) });
        runTask(m_env.context->repository<SettingsRepository>()->setSettings(changed));
        m_bloc->load();
        QTRY_VERIFY(loaded());
        // Without the limit the same data gives five missed and four own calls, so 3 in both lists
        // shows that the limit reached both requests.
        QCOMPARE(m_bloc->state().missedCallsList.size(), 3);
        QCOMPARE(m_bloc->state().myCallsList.size(), 3);
        // The limit travels as an array whose second element is the number of rows.
        const Json params = m_service.rpcCalls(kMissedMethod).back().at("body").at("params");
        QCOMPARE(params.at("limit").at(1).get<long long>(), 3);
        runTask(m_env.context->repository<SettingsRepository>()->setSettings(stored));
    }

    void aClosedControllerTakesNoDeferredUpdate()
    {
        m_bloc->load();
        QTRY_VERIFY(loaded());
        // Makes the lists stale, so the next load() is satisfied at once by the held ones and
        // leaves a refresh running while the scope is closed.
        m_now += 6s;
        m_bloc->load();
        QTRY_VERIFY(loaded());
        runTask(m_scope->close());
        m_scope.reset();
        m_bloc = nullptr;
        // The refresh still fills the cache.
        QTRY_COMPARE(missedCallsRequests(), 2);
        // Leaves time for the refresh's update to arrive now that its controller is gone.
        VoipHarness::settle(100);
    }

    void rowsAsThePageDrawsThem_data()
    {
        QTest::addColumn<QString>("callType");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("dst");
        QTest::addColumn<QString>("clientName");
        QTest::addColumn<QString>("disposition");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("showNumber");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("dial");

        // One character over the limit: 41 letters become 40 and three dots.
        const QString fortyOne = QString(41, QLatin1Char('n'));
        QTest::newRow("named incoming") << "in"
                                        << "+380441234567"
                                        << "1001"
                                        << "Olena"
                                        << "ANSWERED"
                                        << "Olena" << true << false << "+380441234567";
        QTest::newRow("long name cut to 40")
            << "in"
            << "+380441234567"
            << "1001" << fortyOne << "ANSWERED" << QString(40, QLatin1Char('n')) + QStringLiteral("...")
            << true << false << "+380441234567";
        // For an outgoing call the other party is dst, so that is the number dialled. With no
        // client name the formatted number becomes the name, and showNumber is false so that it
        // does not appear twice.
        QTest::newRow("outgoing dials dst") << "out"
                                            << "1001"
                                            << "+380441234567"
                                            << ""
                                            << "ANSWERED"
                                            << "+380 44 123 4567" << false << false << "+380441234567";
        // The transit type follows the outgoing rule and dials dst. The disposition alone decides
        // the red.
        QTest::newRow("busy is red") << "transitout"
                                     << "1001"
                                     << "+380441234567"
                                     << ""
                                     << "BUSY"
                                     << "+380 44 123 4567" << false << true << "+380441234567";
        QTest::newRow("proper is not red") << "in"
                                           << "+380441234567"
                                           << "1001"
                                           << ""
                                           << "PROPER"
                                           << "+380 44 123 4567" << false << false << "+380441234567";
        // The number to call back is the caller's, as for an incoming call; a short line number is
        // shown without grouping.
        QTest::newRow("internal shows the caller") << "internal"
                                                   << "1002"
                                                   << "1001"
                                                   << ""
                                                   << "ANSWERED"
                                                   << "1002" << false << false << "1002";
    }

    void rowsAsThePageDrawsThem()
    {
        QFETCH(QString, callType);
        QFETCH(QString, caller);
        QFETCH(QString, dst);
        QFETCH(QString, clientName);
        QFETCH(QString, disposition);
        QFETCH(QString, name);
        QFETCH(bool, showNumber);
        QFETCH(bool, failed);
        QFETCH(QString, dial);
        const MyCall call = myCall(Json { { "client_id", "5" }, { "calldate", "2026-01-02 10:00:00" },
            { "caller", caller.toStdString() }, { "dst", dst.toStdString() },
            { "disposition", disposition.toStdString() }, { "billsec", 75 },
            { "call_type", callType.toStdString() }, { "client_name", clientName.toStdString() },
            { "qvrta_contact_id", 0 } });
        // No telephony store is passed, so the name can come only from the client name or the
        // number.
        const CallHistoryRow row = CallHistoryRow::fromMyCall(call, nullptr);
        QCOMPARE(row.name, name);
        QCOMPARE(row.showNumber, showNumber);
        QCOMPARE(row.failed, failed);
        QCOMPARE(row.dialNumber, dial);
        // A contact id of 0 in the answer means no contact and becomes -1 in the row; a real one
        // is kept, as the 12 in missedRowsCutTheSchemeAndAreNeverRed() shows.
        QCOMPARE(row.contactId, -1.0);
        QCOMPARE(row.time, QStringLiteral("2026-01-02 10:00"));
    }

    void missedRowsCutTheSchemeAndAreNeverRed()
    {
        // The scheme name has 18 characters, one more than the 17 a row keeps. BUSY would turn one
        // of the own calls red, which makes it the telling disposition here.
        const MissedCall call = MissedCall::fromJson(
            Json { { "client_id", "1" }, { "calldate", "2026-01-02 10:00:00" }, { "client", "+380441234567" },
                { "dst", "1001" }, { "call_type", "in" }, { "disposition", "BUSY" }, { "client_name", "" },
                { "qvrta_contact_id", "12" }, { "scheme_name", "Eighteen letters!" + std::string("x") } });
        const CallHistoryRow row = CallHistoryRow::fromMissedCall(call, nullptr);
        QCOMPARE(row.detail, QStringLiteral("Eighteen letters!..."));
        // The tooltip keeps the whole name, so what the cut removed can still be read.
        QCOMPARE(row.detailTooltip, QStringLiteral("Eighteen letters!x"));
        QVERIFY(!row.failed);
        QCOMPARE(row.contactId, 12.0);
    }

    void theTelephonyStoreNamesNamelessRows()
    {
        TelephonyDataStoreRepository *store = m_env.context->repository<TelephonyDataStoreRepository>();
        TelephonyData::Fields fields;
        fields.name = QStringLiteral("Petra Caller");
        // The store belongs to the shared context and the entry stays there after the test, so
        // this number is one that no other test here uses.
        store->setTelephonyData(QStringLiteral("+380441234599"), TelephonyData(fields));
        const MyCall named = myCall(Json { { "client_id", "" }, { "calldate", "2026-01-02 10:00:00" },
            { "caller", "+380441234599" }, { "dst", "1001" }, { "disposition", "ANSWERED" }, { "billsec", 5 },
            { "call_type", "in" }, { "client_name", "" }, { "qvrta_contact_id", 0 } });
        const CallHistoryRow row = CallHistoryRow::fromMyCall(named, store);
        QCOMPARE(row.name, QStringLiteral("Petra Caller"));
        // Once the store supplies a name, the number is no longer the title and is shown beside
        // it.
        QVERIFY(row.showNumber);
        QCOMPARE(row.number, QStringLiteral("+380 44 123 4599"));

        // A number the store does not know: the row falls back to the formatted number as its
        // name, just as it does without a store.
        const MyCall unknown = myCall(Json { { "client_id", "" }, { "calldate", "2026-01-02 10:00:00" },
            { "caller", "+380441230000" }, { "dst", "1001" }, { "disposition", "ANSWERED" }, { "billsec", 5 },
            { "call_type", "in" }, { "client_name", "" }, { "qvrta_contact_id", 0 } });
        const CallHistoryRow plain = CallHistoryRow::fromMyCall(unknown, store);
        QCOMPARE(plain.name, QStringLiteral("+380 44 123 0000"));
        QVERIFY(!plain.showNumber);
    }

    void withoutACachedContactBookRowsStayAsSent()
    {
        const QList<MyCall> calls { myCall(Json { { "client_id", "" }, { "calldate", "2026-01-02 10:00:00" },
            { "caller", "1002" }, { "dst", "1001" }, { "disposition", "ANSWERED" }, { "billsec", 5 },
            { "call_type", "in" }, { "client_name", "" }, { "qvrta_contact_id", 0 } }) };
        // With no contact book to look in, the list must come back equal to the one given, neither
        // emptied nor with changed names.
        QCOMPARE(repository()->enrichWithEmployeeNames(calls), calls);
    }
};

// The rows are checked as plain data and nothing is drawn, so an event loop without a GUI is
// enough for the signals and the waiting macros.
QTEST_GUILESS_MAIN(TstCallHistory)
#include "tst_call_history.moc"
