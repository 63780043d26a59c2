// The visitors controller and its repository against the local service: the list through
// the five-second cache on a clock the test moves, the refreshed list delivered later, the
// empty and failed loads, and the rows as the page draws them.

#include "bloc/clients_on_site/clients_on_site_bloc.h"
#include "bloc/clients_on_site/clients_on_site_routes.h"
#include "bloc/provider/app_context.h"
#include "repositories/clients_on_site_repository.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QTest>

#include <memory>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// The same name counts requests in the service's log and selects the call whose answer a test
// replaces, so both always refer to one RPC method.
const QString kMethod = QStringLiteral("getRealtimeUsers");

// Builds one visitor record in the shape the service answers with. The contact id is null, which a
// row later reports as -1.
Json visitor(
    const std::string &id, const std::string &name, const std::string &phone, const std::string &page)
{
    return Json { { "fio", name }, { "userfield", phone }, { "pages", "1" }, { "current_page", page },
        { "calldate", "1760000000" }, { "client_id", id }, { "session_duration", 65 },
        { "qvrtaContactId", nullptr } };
}

} // namespace

// The service and the signed-in environment live for the whole run, while the route scope and its
// controller are made anew for each test. The repository belongs to the environment and so
// outlives a test, which is why init() has to reset its clock and cached data.
class TstClientsOnSite : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    // The repository reads this value through the lambda set in init(), so adding seconds here
    // ages the cached list without waiting.
    CacheClock::TimePoint m_now = CacheClock::systemNow();
    std::unique_ptr<RouteScope> m_scope;
    // Borrowed from m_scope; it is valid only while that scope exists, so cleanup() nulls it after
    // dropping the scope.
    ClientsOnSiteBloc *m_bloc = nullptr;
    QList<ClientsOnSiteState::Status> m_statuses;

    ClientsOnSiteRepository *repository() const
    {
        return m_env.context->repository<ClientsOnSiteRepository>();
    }
    // Counts since the last m_service.reset(), which starts the log over.
    int requests() { return int(m_service.rpcCalls(kMethod).size()); }
    bool loaded() const { return m_bloc->state().status == ClientsOnSiteState::Status::loaded; }

    // Runs the event loop for the given time, so that a late reply or an unwanted extra request
    // can show up before a check that nothing more happened.
    static void settle(int ms) { QTest::qWait(ms); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
    }

    void init()
    {
        QVERIFY(m_service.reset());
        m_now = CacheClock::systemNow();
        repository()->setClock([this] { return m_now; });
        // Drops what the previous test left in the shared repository; otherwise a first load could
        // be answered from the cache and the request counts would be off.
        runTask(repository()->dispose());
        m_scope = std::make_unique<RouteScope>(
            m_env.context.get(), std::vector<Provider> { clientsOnSiteBlocProvider() });
        m_bloc = m_scope->get<ClientsOnSiteBloc>();
        QVERIFY(m_bloc);
        m_statuses.clear();
        connect(m_bloc, &BlocBase::stateChanged, this, [this] { m_statuses << m_bloc->state().status; });
    }

    void cleanup()
    {
        // init() can stop at a failed check before the scope is made, so the pointer may be null
        // here. Closing is run to its end before the scope is destroyed.
        if (m_scope)
            runTask(m_scope->close());
        m_scope.reset();
        m_bloc = nullptr;
    }

    void cleanupTestCase()
    {
        m_env.clear();
        m_service.stop();
    }

    void aLoadShowsTheVisitorsAndTheCacheSparesRequestsForFiveSeconds()
    {
        m_bloc->load();
        QTRY_VERIFY(loaded());
        QCOMPARE(m_bloc->state().list.size(), 3);
        QVERIFY(m_bloc->state().user.has_value());
        QCOMPARE(requests(), 1);
        const Json params = m_service.rpcCalls(kMethod).back().at("body").at("params");
        QCOMPARE(params.at("projectId").get<qint64>(), m_bloc->state().user->xProjectId());

        // Four seconds is inside the five-second limit: the controller still passes through
        // loading and loaded, but the request count stays at 1.
        m_now += 4s;
        m_statuses.clear();
        m_bloc->load();
        QTRY_COMPARE(m_statuses,
            (QList<ClientsOnSiteState::Status> {
                ClientsOnSiteState::Status::loading, ClientsOnSiteState::Status::loaded }));
        settle(100);
        QCOMPARE(requests(), 1);
    }

    void anOlderCacheShowsTheHeldListAtOnceThenTheRefreshedOne()
    {
        m_bloc->load();
        QTRY_VERIFY(loaded());
        const Json fresh { { "a", visitor("7", "Maria", "+380441234567", "https://shop.example/cart") } };
        // Replaces the service's three visitors with a single one, so a list of size 1 can only
        // come from the second fetch.
        QVERIFY(m_service.setFault(kMethod, Json { { "result", fresh } }));
        // Six seconds is past the limit, so this load shows the held three visitors and also
        // starts a fetch.
        m_now += 6s;
        m_bloc->load();
        // The state is already loaded from before, so this can pass at once; the wait for size 1
        // below is what awaits the refreshed list.
        QTRY_VERIFY(loaded());
        QTRY_COMPARE(m_bloc->state().list.size(), 1);
        QCOMPARE(m_bloc->state().visitors().first().title, QStringLiteral("Maria"));
        QCOMPARE(requests(), 2);

        // The same list again: nothing shown changes.
        m_now += 6s;
        m_statuses.clear();
        m_bloc->load();
        QTRY_COMPARE(requests(), 3);
        settle(100);
        // One loading and one loaded: a refreshed list that differed would have added a further
        // loaded entry.
        QCOMPARE(m_statuses,
            (QList<ClientsOnSiteState::Status> {
                ClientsOnSiteState::Status::loading, ClientsOnSiteState::Status::loaded }));
    }

    void anEmptyAnswerIsALoadedEmptyList()
    {
        // An empty result object is a valid answer, so it must end in loaded and not in error.
        QVERIFY(m_service.setFault(kMethod, Json { { "result", Json::object() } }));
        m_bloc->load();
        QTRY_VERIFY(loaded());
        QVERIFY(m_bloc->state().visitors().isEmpty());
    }

    void aFailedFetchEndsInTheErrorStateAndReloadRecovers()
    {
        QVERIFY(m_service.setFault(kMethod,
            Json { { "rpcError", Json { { "code", -32000 }, { "message", "Realtime is down" } } } }));
        m_bloc->load();
        QTRY_COMPARE(m_bloc->state().status, ClientsOnSiteState::Status::error);
        QVERIFY2(m_bloc->state().error.contains(QStringLiteral("Realtime is down")),
            qPrintable(m_bloc->state().error));
        QVERIFY(m_service.reset());
        m_bloc->load();
        QTRY_VERIFY(loaded());
    }

    void aFailedBackgroundRefreshEmptiesTheCache()
    {
        m_bloc->load();
        QTRY_VERIFY(loaded());
        QVERIFY(m_service.setFault(kMethod, Json { { "httpStatus", 500 } }));
        m_now += 6s;
        m_bloc->load();
        QTRY_VERIFY(loaded());
        // Waits until the failing refresh has reached the service; resetting earlier could lift
        // the fault before that request was answered.
        QTRY_COMPARE(requests(), 2);
        // Lifts the fault and restarts the count, so the 1 expected below stands for the next
        // load's own request.
        QVERIFY(m_service.reset());
        // The next load waits for a new fetch.
        m_bloc->load();
        QTRY_COMPARE(requests(), 1);
        QTRY_VERIFY(loaded());
        QCOMPARE(m_bloc->state().list.size(), 3);
    }

    void rowsAsThePageDrawsThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("picture");

        // The expected picture follows the number's last digit: ...4567 gives user_7 and ...4562
        // gives user_2, while an empty number gives user_3.
        QTest::newRow("named") << "Maria"
                               << "+380441234567"
                               << "Maria"
                               << "assets/images/user/user_7.svg";
        QTest::newRow("nameless shows the number") << ""
                                                   << "+380441234562"
                                                   << "+380 44 123 4562"
                                                   << "assets/images/user/user_2.svg";
        QTest::newRow("no number keeps the default picture") << "Anon"
                                                             << ""
                                                             << "Anon"
                                                             << "assets/images/user/user_3.svg";
    }

    void rowsAsThePageDrawsThem()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, title);
        QFETCH(QString, picture);
        // Goes straight from JSON to record to row, without the service or the controller, so
        // these cases do not depend on the cache or the clock.
        const ClientOnSite visitorRecord = ClientOnSite::fromJson(
            visitor("9", name.toStdString(), phone.toStdString(), "https://shop.example/"));
        const ClientOnSiteRow row = ClientOnSiteRow::fromVisitor(visitorRecord);
        QCOMPARE(row.title, title);
        QCOMPARE(row.picture, picture);
        QCOMPARE(row.currentPage, QStringLiteral("https://shop.example/"));
        QCOMPARE(row.contactId, -1.0);
        QVERIFY(!row.duration.isEmpty());
    }
};

// A core application is enough: nothing here draws, but the waits and replies need its event loop.
QTEST_GUILESS_MAIN(TstClientsOnSite)
#include "tst_clients_on_site.moc"
