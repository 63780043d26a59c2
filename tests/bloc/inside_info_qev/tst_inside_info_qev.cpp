// The visitor-insight panel's controller made as the caller information page makes it,
// against the local analytics service: empty ids, loads, live reloads ("NOW"), the return of
// the internet, unknown clients, failures shown once, and what the panel draws.
#include "bloc/inside_info/inside_info_routes.h"
#include "bloc/inside_info_qev/inside_info_qev_bloc.h"
#include "bloc/provider/app_context.h"
#include "bloc/provider/route_scope.h"
#include "support/demo_sign_in.h"
#include "support/domain_api_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace qv;
using Status = InsideInfoQEVState::Status;

namespace {

// Milliseconds; the upper bound of a wait, which ends earlier once its condition holds.
constexpr int kWait = 20000;

/// Insight with one visit whose first event is a page view.
Json insightWithVisit(const QString &title)
{
    // One clock reading for the whole visit, so the distances are exact: the page view lies 120
    // seconds back and the call 60, whatever time passes while the value is built.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    SessionData::Fields page;
    page.date = now - 120;
    page.title = title;
    page.time = 95;
    page.type = QStringLiteral("pageview");
    page.path = QStringLiteral("shop.demo.quorvanta.test/pricing");
    SessionData::Fields call;
    call.callee = QStringLiteral("1001");
    call.caller = QStringLiteral("+380441230007");
    call.date = now - 60;
    call.duration = 42;
    call.status = QStringLiteral("answered");
    call.type = QStringLiteral("call");
    SummarySession::Fields summary;
    summary.browser = QStringLiteral("Firefox");
    summary.dateOfSession = now - 120;
    summary.device = QStringLiteral("desktop");
    summary.city = QStringLiteral("Berlin");
    summary.countryIso = QStringLiteral("DE");
    UTMSession::Fields utm;
    utm.campaign = QStringLiteral("winter");
    utm.source = QStringLiteral("google");
    // The order counts: sectionsFollowTheSettings expects two entries and finds the call at index
    // 1.
    const Session visit({ SessionData(page), SessionData(call) }, SummarySession(summary), UTMSession(utm));
    InsideInfo::Fields info;
    info.city = QStringLiteral("Berlin");
    info.countryIso = QStringLiteral("DE");
    // This count and the next agree with the single visit above and its one call.
    info.sessionsForPeriod = 1;
    info.forPeriodCalls = 1;
    info.allSessions = { visit };
    // Returned as JSON so that the same insight can serve as the service's reply and as input of
    // InsideInfo::fromJson.
    return InsideInfo(info).toJson();
}

} // namespace

// Most tests drive a controller made by makeBloc() and compare its state with the number of
// insight requests the service received. The last two need no controller: they give
// InsideInfoQEVContent a hand-made state or a title and check the result.
class TestInsideInfoQev : public QObject
{
    Q_OBJECT

    test::LocalServiceFixture m_service;
    test::SignInEnvironment m_env;
    std::unique_ptr<RouteScope> m_scope;

    // The returned pointer belongs to m_scope and is valid until cleanup() closes it. Make one
    // controller per test, as a second call would drop the first scope unclosed.
    InsideInfoQEVBloc *makeBloc()
    {
        m_scope = std::make_unique<RouteScope>(m_env.context.get(), insideInfoRoute().providers);
        return m_scope->get<InsideInfoQEVBloc>();
    }

    // Also waits for running handlers, so that no late state change or alert falls between this
    // wait and the checks after it.
    static bool settled(InsideInfoQEVBloc *bloc, Status status)
    {
        return QTest::qWaitFor(
            [&] { return bloc->state().status == status && bloc->runningHandlers() == 0; }, kWait);
    }

    int insightCalls() { return int(m_service.rpcCalls(QStringLiteral("getQevOstrelData")).size()); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }
    void cleanupTestCase() { m_service.stop(); }
    // rebuild() comes before the sign-in because it makes the repository the demo agent signs in
    // with.
    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        test::signInDemoAgent(*m_env.repository);
    }
    void cleanup()
    {
        // Null when the test made no controller, as in titlesAreCut. Otherwise the close must
        // finish while the environment still exists, because the scope refers to its context.
        if (m_scope)
            test::runTask(m_scope->close());
        m_scope.reset();
        m_env.clear();
    }

    // The controller is in the empty status before show() as well, so the status proves little by
    // itself; the count of 0 shows that no request left.
    void emptyClientIdAsksNothing()
    {
        auto *bloc = makeBloc();
        bloc->show(QString());
        QTest::qWait(50);
        QCOMPARE(bloc->state().status, Status::empty);
        QCOMPARE(insightCalls(), 0);
    }

    // The request count tells the story: show(88) makes 1, the event for visitor 12 leaves it at
    // 1, the event for 88 makes 2, and the return of the internet makes 3.
    void loadsAndReloadsLive()
    {
        auto *bloc = makeBloc();
        // A fault with a result is not an error: it replaces the service's answer with this
        // insight.
        QVERIFY(m_service.setFault(QStringLiteral("getQevOstrelData"),
            Json { { "result", insightWithVisit(QStringLiteral("Pricing")) } }));
        QSignalSpy states(bloc, &BlocBase::stateChanged);
        bloc->show(QStringLiteral("88"));
        QVERIFY(settled(bloc, Status::loaded));
        QVERIFY(!bloc->state().live);
        QVERIFY(bloc->content().hasLastPage);
        // The data has a last page, but a plain load is not live, so the badge must not say NOW
        // yet.
        QVERIFY(bloc->content().lastPageBadge != QStringLiteral("NOW"));
        bloc->onLiveEvent(QStringLiteral("12")); // another visitor
        QTest::qWait(50);
        QCOMPARE(insightCalls(), 1);
        // Taken after the first load has settled, so the difference below belongs to the live
        // reload alone.
        const int before = int(states.count());
        bloc->onLiveEvent(QStringLiteral("88"));
        // Waits for the live flag, since the status is loaded before and after the reload and
        // would not show when it is done.
        QVERIFY(QTest::qWaitFor([&] { return bloc->state().live && bloc->runningHandlers() == 0; }, kWait));
        QCOMPARE(bloc->content().lastPageBadge, QStringLiteral("NOW"));
        QCOMPARE(int(states.count()), before + 1); // no loading view on a live reload
        bloc->onInternetOnline();
        QTRY_COMPARE_WITH_TIMEOUT(insightCalls(), 3, kWait);
        // Asking again after the connection returns keeps the visitor marked as live.
        QVERIFY(bloc->state().live);
    }

    // Before show() there is no client to compare the event with and nothing to reload, so both
    // signals pass without a request.
    void liveEventBeforeLoadChangesNothing()
    {
        auto *bloc = makeBloc();
        bloc->onLiveEvent(QStringLiteral("88"));
        bloc->onInternetOnline();
        QTest::qWait(50);
        QCOMPARE(bloc->state().status, Status::empty);
        QCOMPARE(insightCalls(), 0);
    }

    // An unknown client is a successful load without data: the status is loaded and isEmptyData is
    // set. That differs from an empty id, which leaves the status empty and asks nothing.
    void unknownClientIsEmptyInsight()
    {
        auto *bloc = makeBloc();
        QSignalSpy alerts(bloc, &InsideInfoQEVBloc::alert);
        bloc->show(QStringLiteral("unknown"));
        QVERIFY(settled(bloc, Status::loaded));
        QVERIFY(bloc->content().isEmptyData);
        QCOMPARE(alerts.count(), 0);
    }

    void failureIsShownOnce()
    {
        auto *bloc = makeBloc();
        QSignalSpy alerts(bloc, &InsideInfoQEVBloc::alert);
        QVERIFY(m_service.setFault(QStringLiteral("getQevOstrelData"), Json { { "httpStatus", 500 } }));
        bloc->show(QStringLiteral("88"));
        // Waits until showSnackBar is down again as well. The error status comes with that flag
        // raised for a moment, and counting alerts before it is lowered would be too early.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return bloc->state().status == Status::error && !bloc->state().showSnackBar
                    && bloc->runningHandlers() == 0;
            },
            kWait));
        QCOMPARE(alerts.count(), 1);
    }

    void anotherClientIdAsksAgainOrEmpties()
    {
        auto *bloc = makeBloc();
        bloc->show(QStringLiteral("88"));
        QVERIFY(settled(bloc, Status::loaded));
        bloc->show(QStringLiteral("12"));
        // The status is already loaded for client 88, so the wait looks at the client id to know
        // that the state has moved on to 12.
        QVERIFY(QTest::qWaitFor(
            [&] { return bloc->state().clientId == u"12" && bloc->runningHandlers() == 0; }, kWait));
        bloc->show(QString());
        QVERIFY(settled(bloc, Status::empty));
    }

    // The content is worked out from a state and a time, so no service is needed and the settings
    // can be changed between two calls on the same insight.
    void sectionsFollowTheSettings()
    {
        InsideInfoQEVState state;
        state.status = Status::loaded;
        state.info = InsideInfo::fromJson(
            insightWithVisit(QStringLiteral("Pricing")), QStringLiteral("101"), QStringLiteral("88"), {});
        // Switches off three sections and leaves the other settings at their defaults.
        state.settings = OstrelSettings().copyWith({ .enabledGeneralInfo = false,
            .enabledTopPagesForPeriod = false,
            .enabledAllSessionsForPeriod = false });
        const InsideInfoQEVContent none = InsideInfoQEVContent::of(state, QDateTime::currentDateTimeUtc());
        // Hidden sections are not missing data: isEmptyData depends on the insight, which still
        // has its visit.
        QVERIFY(!none.isEmptyData);
        QVERIFY(!none.showGeneralInfo && !none.showTopPages && !none.showAllSessions);
        // Default settings show the three sections again, which proves that the settings had
        // hidden them.
        state.settings = OstrelSettings();
        const InsideInfoQEVContent all = InsideInfoQEVContent::of(state, QDateTime::currentDateTimeUtc());
        QVERIFY(all.showGeneralInfo && all.showTopPages && all.showAllSessions);
        QCOMPARE(all.sessions.size(), 1);
        QCOMPARE(all.sessions[0].entries.size(), 2);
        QVERIFY(all.sessions[0].entries[1].isCall);
        QCOMPARE(all.lastPageUrl, QStringLiteral("https://shop.demo.quorvanta.test/pricing"));
    }

    // The two rows sit on either side of the limit: 40 characters stay whole, while 41 are cut to
    // the first 40 plus three dots, 43 characters in total.
    void titlesAreCut_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::newRow("40 characters") << QString(40, u'a') << QString(40, u'a');
        QTest::newRow("41 characters") << QString(41, u'b') << QString(40, u'b') + QStringLiteral("...");
    }

    void titlesAreCut()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QCOMPARE(InsideInfoQEVContent::shortTitle(title), shown);
    }
};

// Gives the test its main() and application object; the moc include has to follow the class
// because the class lives in this source file.
QTEST_MAIN(TestInsideInfoQev)
#include "tst_inside_info_qev.moc"
