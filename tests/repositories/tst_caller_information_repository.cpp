// What is known about a caller and a web visitor, against the local service: the CRM links
// and name of a dialogue's client with and without a CRM integration, and the visitor
// insight over the period and session limit stored at the moment of the request.
#include "bloc/provider/app_context.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/caller_information_repository.h"
#include "repositories/inside_info_repository.h"
#include "support/demo_sign_in.h"
#include "support/domain_api_support.h"

#include <QTest>

using namespace qv;

// Runs the caller repository against a local service that is started once for the whole class.
// Before each test the service is reset, the environment is rebuilt and the demo agent signs in,
// so the tests begin from the same state. A test then changes the stored user, the settings or the
// service's reply, asks a newly built repository, and checks both the answer and the requests the
// service received.
class TestCallerInformationRepository : public QObject
{
    Q_OBJECT

    test::LocalServiceFixture m_service;
    test::SignInEnvironment m_env;

    // Uses the providers m_env holds at the time of the call, so call it only after init() has
    // rebuilt them.
    std::unique_ptr<CallerInformationRepository> repository()
    {
        return std::make_unique<CallerInformationRepository>(
            m_env.context->repository<InsideInfoRepository>(), m_env.users, m_env.settings);
    }

    // Goes through JSON to change one flag and keep the user's other fields. The flag is read back
    // because the no-integration test means nothing unless it was really stored.
    void storeCrmIntegration(bool exists)
    {
        Json json = m_env.users->getUser()->toJson();
        json["crmIntegrationExists"] = exists;
        test::runTask(m_env.users->setUser(User::fromJson(json)));
        QCOMPARE(m_env.users->getUser()->crmIntegrationExists(), exists);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // If a check fails here, Qt Test runs none of the test functions.
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }
    void cleanupTestCase() { m_service.stop(); }
    void init()
    {
        QVERIFY(m_service.reset());
        // Must precede the sign-in, which works through the rebuilt environment's repository.
        m_env.rebuild();
        test::signInDemoAgent(*m_env.repository);
    }
    void cleanup() { m_env.clear(); }

    void crmEntitiesWithIntegration()
    {
        // The temporary repository lives until the end of this statement, and runTask returns only
        // once the answer is there.
        const auto answer = test::runTask(repository()->getCRMEntity(QStringLiteral("+380441230007")));
        QVERIFY(answer.has_value());
        QVERIFY(answer->first.has_value());
        QCOMPARE(answer->first->size(), 1); // the card has a contact link only
        QCOMPARE(answer->first->at(0).type(), CRMEntityType::contact);
        QCOMPARE(answer->second, std::optional<QString>(QStringLiteral("Marta Kovalenko")));
        const Json params = test::onlyRpcBody(m_service, QStringLiteral("getCallerDataFromCRM"))["params"];
        QCOMPARE(params["callerId"].get<std::string>(), "+380441230007");
    }

    void crmEntitiesWithoutIntegrationAskNothing()
    {
        storeCrmIntegration(false);
        const auto answer = test::runTask(repository()->getCRMEntity(QStringLiteral("+380441230007")));
        QVERIFY(!answer.has_value());
        QVERIFY(m_service.rpcCalls(QStringLiteral("getCallerDataFromCRM")).empty());
        // Neither route may be used: not the RPC, nor any path under /minicrm.
        QVERIFY(test::requestsUnder(m_service, QStringLiteral("/minicrm")).empty());
    }

    void crmEntitiesWithoutLinksOrNames()
    {
        // The reply has no link fields, and its names are empty strings rather than absent.
        QVERIFY(m_service.setFault(QStringLiteral("getCallerDataFromCRM"),
            Json { { "rawBody",
                R"({"jsonrpc":"2.0","id":"1","result":{"id":5,"firstName":"","lastName":""}})" } }));
        const auto answer = test::runTask(repository()->getCRMEntity(QStringLiteral("+380441230007")));
        // The outer value is present because the CRM was asked; only the links and the name inside
        // are missing. Without an integration the outer value itself is empty.
        QVERIFY(answer.has_value());
        QVERIFY(!answer->first.has_value());
        QVERIFY(!answer->second.has_value());
    }

    void insightUsesStoredPeriodAndLimit()
    {
        Settings settings = *m_env.settings->getSettings();
        // The nested copyWith replaces two fields and keeps the other settings.
        settings = settings.copyWith(
            { .ostrelSettings = settings.ostrelSettings().copyWith(
                  { .periodInDays = QStringLiteral("30"), .sessionsLimit = QStringLiteral("3") }) });
        test::runTask(m_env.settings->setSettings(settings));
        const InsideInfo info = test::runTask(repository()->getQEVInsideInfo(QStringLiteral("88")));
        QCOMPARE(info.city(), QStringLiteral("Berlin"));
        const Json params = test::onlyRpcBody(m_service, QStringLiteral("getQevOstrelData"))["params"];
        // Period and limit travel as strings, the offset as a number.
        QCOMPARE(params["periodInDays"].get<std::string>(), "30");
        QCOMPARE(params["allSessionsLimit"].get<std::string>(), "3");
        QCOMPARE(params["allSessionsOffset"].get<int>(), 0);
        QCOMPARE(params["projectId"].get<std::string>(), "101");
    }

    void insightOfUnknownClientIsEmpty()
    {
        // An unknown client is an ordinary empty answer, not an error.
        const InsideInfo info = test::runTask(repository()->getQEVInsideInfo(QStringLiteral("unknown")));
        QVERIFY(info.isEmptyData());
    }

    void insightWithoutStoredUserFails()
    {
        test::runTask(m_env.users->clear());
        // outcomeOf holds the failure as a value, so the test can go on to check that no request
        // was sent.
        const auto outcome = test::outcomeOf(repository()->getQEVInsideInfo(QStringLiteral("88")));
        QVERIFY(!outcome.ok());
        QVERIFY(m_service.rpcCalls(QStringLiteral("getQevOstrelData")).empty());
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestCallerInformationRepository)
#include "tst_caller_information_repository.moc"
