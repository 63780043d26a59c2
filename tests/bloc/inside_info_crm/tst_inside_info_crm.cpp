// The CRM panel's controller made as the caller information page makes it, against the local
// service's CRM integration: short numbers, answers, webhook data, failures shown once, the
// telephony data it names callers in, and which links may be opened.
#include "bloc/inside_info/inside_info_routes.h"
#include "bloc/inside_info_crm/customer_link.h"
#include "bloc/inside_info_crm/inside_info_crm_bloc.h"
#include "bloc/provider/app_context.h"
#include "bloc/provider/route_scope.h"
#include "repositories/telephony_data_store_repository.h"
#include "support/demo_sign_in.h"
#include "support/domain_api_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace qv;
using Status = InsideInfoCRMState::Status;

namespace {
// Milliseconds. QTest::qWaitFor returns as soon as its condition holds, so the long bound costs
// time in a failing run and not in a passing one.
constexpr int kWait = 20000;
// Requested without further ids, this number belongs to Marta Kovalenko in the demo data, as the
// table of eachNumberShowsItsOwnClient shows.
const QString kNumber = QStringLiteral("+380441230007");
} // namespace

// Qt Test runs init() before and cleanup() after each test row, so a test starts from a reset
// service, a rebuilt environment and a signed-in demo agent. A test then makes its controller with
// makeBloc(), drives it through its public calls, waits with settled() and reads content() or the
// calls that the service recorded.
class TestInsideInfoCrm : public QObject
{
    Q_OBJECT

    test::LocalServiceFixture m_service;
    test::SignInEnvironment m_env;
    // Keeps the controller of the running test alive. The plain pointer from makeBloc() must not
    // be used once this scope is closed or reset.
    std::unique_ptr<RouteScope> m_scope;

    // Takes the provider list from the page's own route, so a change to the route's wiring reaches
    // these tests too. Call it once per test: a second call would replace the scope without
    // running its close().
    InsideInfoCRMBloc *makeBloc()
    {
        m_scope = std::make_unique<RouteScope>(m_env.context.get(), insideInfoRoute().providers);
        return m_scope->get<InsideInfoCRMBloc>();
    }

    // Waits for the status and for the handlers to finish. The status alone is not enough, because
    // a handler can set it and still have work to do, such as raising an alert or storing a name,
    // which the next check would miss. Gives false when the time runs out.
    static bool settled(InsideInfoCRMBloc *bloc, Status status)
    {
        return QTest::qWaitFor(
            [&] { return bloc->state().status == status && bloc->runningHandlers() == 0; }, kWait);
    }

    // Counts what the service received, not what the controller meant to send. The tests compare
    // it with absolute numbers, which relies on init() resetting the service.
    int crmCalls() { return int(m_service.rpcCalls(QStringLiteral("getCallerDataFromCRM")).size()); }

private Q_SLOTS:
    // The temporary home is set before the first rebuild(), so no test works on the real user's
    // files. A failure here makes Qt Test skip the tests of this class.
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }
    void cleanupTestCase() { m_service.stop(); }
    // The order matters: the sign-in goes through the repository that rebuild() has just made, and
    // it talks to the service that was reset before it.
    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        test::signInDemoAgent(*m_env.repository);
    }
    // Runs after a failed test as well, so the scope may be in whatever state the test left it. It
    // is null for rows that make no controller, such as those of customerLinks.
    void cleanup()
    {
        if (m_scope)
            test::runTask(m_scope->close());
        // The scope was built on a plain pointer to the environment's context, so it has to go
        // before m_env.clear().
        m_scope.reset();
        m_env.clear();
    }

    // Five digits are short enough to be left out of the CRM search.
    void shortNumberAsksNothing()
    {
        auto *bloc = makeBloc();
        bloc->request(QStringLiteral("10015"));
        QVERIFY(settled(bloc, Status::empty));
        // A retry passes the same check as the first request: 10015 gives the empty status twice
        // and the call count stays 0.
        bloc->retry();
        QVERIFY(settled(bloc, Status::empty));
        QCOMPARE(crmCalls(), 0);
    }

    // The third argument travels to the service as leadId and comes back in the lead's link: 77
    // gives a link ending in /lead/77. No deal is involved, so its link stays empty.
    void answerIsShownAndNamesTheCaller()
    {
        auto *bloc = makeBloc();
        bloc->request(kNumber, QStringLiteral("1008"), QStringLiteral("77"));
        QVERIFY(settled(bloc, Status::loaded));
        QCOMPARE(bloc->content().title, QStringLiteral("Petra Caller"));
        // Checked for presence here; the exact way a number is written is compared in
        // eachNumberShowsItsOwnClient.
        QVERIFY(!bloc->content().number.isEmpty());
        QCOMPARE(bloc->content().leadLink, QStringLiteral("https://crm.demo.quorvanta.test/lead/77"));
        QCOMPARE(bloc->content().dealLink, QString());
        const Json params
            = m_service.rpcCalls(QStringLiteral("getCallerDataFromCRM")).back()["body"]["params"];
        QCOMPARE(params["leadId"].get<std::string>(), "77");
        // Taken from the application's context and not from the page's scope: the name has to
        // reach the store that lives outside the page.
        auto *store = m_env.context->repository<TelephonyDataStoreRepository>();
        QVERIFY(store->getTelephonyData(kNumber).name().contains(QStringLiteral("Petra")));
    }

    // Each number shows its own client, under the name the client's card has; a number the
    // CRM does not know shows itself. A short local number is shown as it is written, and
    // the caller's name reaches the calls with single blanks (the CRM has no patronymics).
    void eachNumberShowsItsOwnClient_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("title");
        // The second line under the title. It is empty when the title already is the number, and
        // the test also reads that emptiness as "no name known".
        QTest::addColumn<QString>("shownNumber");
        QTest::newRow("the demo line's caller") << "5550100"
                                                << "Petra Caller"
                                                << "5550100";
        QTest::newRow("a client of the mini-CRM") << "+380441230000"
                                                  << "Anna Bondar"
                                                  << "+380 44 123 0000";
        QTest::newRow("the messenger's client") << "+380441230007"
                                                << "Marta Kovalenko"
                                                << "+380 44 123 0007";
        QTest::newRow("nobody the CRM knows") << "+380449999999"
                                              << "+380 44 999 9999"
                                              << "";
    }

    void eachNumberShowsItsOwnClient()
    {
        QFETCH(QString, number);
        QFETCH(QString, title);
        QFETCH(QString, shownNumber);
        auto *bloc = makeBloc();
        bloc->request(number);
        QVERIFY(settled(bloc, Status::loaded));
        QCOMPARE(bloc->content().title, title);
        QCOMPARE(bloc->content().number, shownNumber);
        auto *store = m_env.context->repository<TelephonyDataStoreRepository>();
        // For an unknown number the title is the formatted number, which is not a caller's name,
        // so there is nothing to compare with the store.
        if (!shownNumber.isEmpty())
            QCOMPARE(store->getTelephonyData(number).name(), title);
    }

    // The spy and the fault are both in place before the request, so neither the first alert nor
    // the first call can slip past them. The alert comes once, while the error text stays in the
    // state.
    void failureIsShownOnce()
    {
        auto *bloc = makeBloc();
        QSignalSpy alerts(bloc, &InsideInfoCRMBloc::alert);
        QVERIFY(m_service.setFault(QStringLiteral("getCallerDataFromCRM"), Json { { "httpStatus", 500 } }));
        bloc->request(kNumber);
        QVERIFY(settled(bloc, Status::error));
        QCOMPARE(alerts.count(), 1);
        QCOMPARE(bloc->state().errorText.isEmpty(), false);
    }

    // The two answers differ just in "id":9. Without an id the webhook's fields are laid over the
    // answer: Petra replaces Old, Name stays, and the title is "Petra Name". With an id the
    // webhook's data takes the answer's place, so the last name is gone and the title is "Petra".
    void webhookData_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("fromWebhook");
        QTest::newRow("answer without id: merged")
            << R"({"jsonrpc":"2.0","id":"1","result":{"firstName":"Old","lastName":"Name","contactLink":"https://crm.test/c/1"}})"
            << "Petra Name" << true;
        QTest::newRow("answer with id: replaced")
            << R"({"jsonrpc":"2.0","id":"1","result":{"id":9,"firstName":"Old","lastName":"Name","contactLink":"https://crm.test/c/1"}})"
            << "Petra" << false;
    }

    void webhookData()
    {
        QFETCH(QString, answer);
        QFETCH(QString, title);
        QFETCH(bool, fromWebhook);
        auto *bloc = makeBloc();
        // rawBody makes the service send this text as its whole reply, so the row decides whether
        // the result has an id.
        QVERIFY(m_service.setFault(
            QStringLiteral("getCallerDataFromCRM"), Json { { "rawBody", answer.toStdString() } }));
        bloc->request(kNumber);
        QVERIFY(settled(bloc, Status::loaded));
        // Data for another number must change nothing. There is no signal to wait for in that
        // case, hence the fixed pause before the title is checked.
        bloc->onCrmData(QStringLiteral("+380449999999"), Json { { "firstName", "Other" } });
        QTest::qWait(50);
        QVERIFY(!bloc->content().title.contains(QStringLiteral("Other")));
        bloc->onCrmData(kNumber, Json { { "firstName", "Petra" }, { "dealLink", "https://crm.test/d/5" } });
        // Waits for the deal link, because the status was already loaded before the webhook data
        // came and waiting for it would end at once.
        QVERIFY(QTest::qWaitFor([&] { return bloc->content().dealLink == u"https://crm.test/d/5"; }, kWait));
        QCOMPARE(bloc->content().title, title);
        QCOMPARE(bloc->state().fromWebhook, fromWebhook);
        // The one call is the request itself: webhook data is taken in without asking the CRM
        // again.
        QCOMPARE(crmCalls(), 1);
    }

    // Links come from the CRM's or the customers' own data: only web and mail links open.
    void unsafeLinksAreNotOffered()
    {
        // A short number brings no CRM answer, so what is shown afterwards comes from the webhook
        // data alone, which also moves the status from empty to loaded.
        auto *bloc = makeBloc();
        bloc->request(QStringLiteral("12"));
        QVERIFY(settled(bloc, Status::empty));
        bloc->onCrmData(QStringLiteral("12"),
            Json { { "firstName", "Eve" }, { "leadLink", "javascript:alert(1)" },
                { "dealLink", "file:///etc/passwd" }, { "contactLink", "https://crm.test/contact/3" } });
        QVERIFY(settled(bloc, Status::loaded));
        // A refused link becomes an empty string and the rest of the data is kept, so the
        // contact's https link survives beside the two refused ones.
        QCOMPARE(bloc->content().leadLink, QString());
        QCOMPARE(bloc->content().dealLink, QString());
        QCOMPARE(bloc->content().contactLink, QStringLiteral("https://crm.test/contact/3"));
    }

    void customerLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://crm.test/lead/1" << true;
        QTest::newRow("http") << "http://shop.test/" << true;
        QTest::newRow("mailto") << "mailto:anna@example.org" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://crm.test/" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("tel") << "tel:+380441234567" << false;
        QTest::newRow("custom handler") << "telegram://resolve?domain=x" << false;
        QTest::newRow("https without host") << "https:///path" << false;
        QTest::newRow("no scheme") << "@client1001" << false;
        QTest::newRow("empty") << "" << false;
    }

    void customerLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, allowed);
        // customerLink() answers a refusal with an empty value; the form of an accepted link is
        // not compared here.
        QCOMPARE(!customerLink(link).isEmpty(), allowed);
    }

    // With the integration in use, a finished mini-CRM synchronisation is no reason to ask again.
    // The pause gives a wrong second call time to show up in the count.
    void synchronisedMiniCrmIsIgnoredWithIntegration()
    {
        auto *bloc = makeBloc();
        bloc->request(kNumber);
        QVERIFY(settled(bloc, Status::loaded));
        bloc->onContactsSyncedMiniCrm();
        QTest::qWait(50);
        QCOMPARE(crmCalls(), 1);
    }

    // The opener's data is set before the request, so it is already there when the empty answer
    // arrives.
    void openerDataWinsOverAnEmptyAnswer()
    {
        auto *bloc = makeBloc();
        // An empty result is a successful answer without fields, not a failure, so the status
        // becomes loaded.
        QVERIFY(m_service.setFault(QStringLiteral("getCallerDataFromCRM"),
            Json { { "rawBody", R"({"jsonrpc":"2.0","id":"1","result":{}})" } }));
        CRMCallData::Fields fromCall;
        fromCall.firstName = QStringLiteral("From");
        fromCall.lastName = QStringLiteral("Call");
        bloc->setOpenerData(CRMCallData(fromCall));
        bloc->request(kNumber);
        QVERIFY(settled(bloc, Status::loaded));
        QCOMPARE(bloc->content().title, QStringLiteral("From Call"));
        QCOMPARE(bloc->content().number, QString()); // the answer has no name: the number is not repeated
    }
};

// Supplies main() with an application object, whose event loop the waits above need. The moc file
// is included after it because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestInsideInfoCrm)
#include "tst_inside_info_crm.moc"
