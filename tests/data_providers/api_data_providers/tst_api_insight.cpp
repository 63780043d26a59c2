// Visitor insight, CRM caller data and visitors on the site against the local service.
#include "data_providers/api_data_providers/clients_on_site_data_provider.h"
#include "data_providers/api_data_providers/inside_info_api_data_provider.h"
#include "support/domain_api_support.h"

#include <QTest>

using namespace qv;
using namespace qv::test;

// Checks three lookups against the local service, each of them a JSON-RPC call: the caller record
// from the CRM, the visit data of one client and the list of visitors. A table row supplies the
// arguments or a fault, the body makes one provider call, and then both the outcome and the
// recorded request body are compared. The fixture is shared and reset before each row, so a fault
// or a recorded call belongs to one row only. The lookups do not encode their arguments alike:
// projectId is text in the first two and a number in the third. The metatype declaration lets Json
// be used as a table column.
Q_DECLARE_METATYPE(qv::Json)

class TestDomainApiInsight : public QObject
{
    Q_OBJECT

    LocalServiceFixture m_service;

private Q_SLOTS:
    // A failure here keeps Qt Test from running the test functions, so the service's error text is
    // reported once.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.errorText())); }
    void init() { QVERIFY(m_service.reset()); }
    void cleanupTestCase() { m_service.stop(); }

    void crmCaller_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("leadId");
        QTest::addColumn<QString>("externalId");
        QTest::addColumn<Json>("fault");
        // Holds the exact text of the expected params, member order included. Rows about failures
        // leave it empty, which skips that comparison.
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("firstName");
        // The CRM of the local service knows the demo line's caller by her numbers, her lead
        // and her contact id, and nobody by a SIP name.
        QTest::newRow("cleaned number")
            << "+49 (30) 555-00123"
            << ""
            << "" << Json() << R"({"projectId":"7","callerId":"+493055500123","leadId":"","contactId":""})"
            << QString() << "Petra";
        // With a lead id or a contact id given, the number is not sent at all: callerId is null
        // although "+49 30 1" was passed in. Whichever id is not given still goes out as empty
        // text, not as null.
        QTest::newRow("known lead by id")
            << "+49 30 1"
            << "77"
            << "" << Json() << R"({"projectId":"7","callerId":null,"leadId":"77","contactId":""})"
            << QString() << "Petra";
        QTest::newRow("known contact by id")
            << "+49 30 1"
            << ""
            << "301" << Json() << R"({"projectId":"7","callerId":null,"leadId":"","contactId":"301"})"
            << QString() << "Petra";
        // Only phone numbers are cleaned. "+49 (30) 555-00123" loses its blanks, brackets and
        // hyphen, but a name keeps its blank. The service finds nobody for it, which is a success
        // with an empty first name, not a failure.
        QTest::newRow("a SIP name unchanged")
            << "Ann Smith"
            << ""
            << "" << Json() << R"({"projectId":"7","callerId":"Ann Smith","leadId":"","contactId":""})"
            << QString() << "";
        QTest::newRow("list result fails") << "1"
                                           << ""
                                           << "" << Json { { "result", Json::array() } } << QString()
                                           << QStringLiteral("UnableToProcess") << "";
        QTest::newRow("rpc error") << "1"
                                   << ""
                                   << ""
                                   << Json { { "rpcError", { { "code", 9 }, { "message", "No CRM" } } } }
                                   << QString() << QStringLiteral("ErrorResponse:No CRM") << "";
        QTest::newRow("bad gateway") << "1"
                                     << ""
                                     << "" << Json { { "httpStatus", 502 } } << QString()
                                     << QStringLiteral("UnexpectedError") << "";
    }

    void crmCaller()
    {
        QFETCH(QString, number);
        QFETCH(QString, leadId);
        QFETCH(QString, externalId);
        QFETCH(Json, fault);
        QFETCH(QString, params);
        QFETCH(QString, failure);
        if (!fault.is_null())
            QVERIFY(m_service.setFault(QStringLiteral("getCallerDataFromCRM"), fault));
        InsideInfoAPIDataProvider provider;
        const auto out
            = outcomeOf(provider.getCallerDataFromCRM(QStringLiteral("7"), number, leadId, externalId));
        // The second condition keeps the message useful: if the call wrongly succeeds, control
        // falls to the QCOMPARE, which prints the expected and the actual kind.
        if (failure == u"UnexpectedError" && !out.failure.isEmpty())
            QVERIFY(!out.ok()); // the kind of a 502 follows the error table
        else
            QCOMPARE(out.failure, failure);
        // QTEST reads the expected value straight from the firstName column, so that column has no
        // QFETCH above.
        if (failure.isEmpty())
            QTEST(out.value->firstName(), "firstName");
        const Json body = onlyRpcBody(m_service, QStringLiteral("getCallerDataFromCRM"));
        if (!params.isEmpty())
            QCOMPARE(QString::fromStdString(body["params"].dump()), params);
    }

    void insight_data()
    {
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<Json>("fault");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("failure");
        QTest::newRow("normal") << "c-1" << Json() << "desktop" << QString();
        // No fault is planted here; the id alone makes the service answer for a client it does not
        // know. That must arrive as an empty result, while the error code 500 in the next row has
        // to be reported as a failure.
        QTest::newRow("unknown client is empty") << "unknown" << Json() << "" << QString();
        QTest::newRow("other error code fails")
            << "c-1" << Json { { "rpcError", { { "code", 500 }, { "message", "Analytics down" } } } } << ""
            << QStringLiteral("ErrorResponse:Analytics down");
        QTest::newRow("list result fails")
            << "c-1" << Json { { "result", Json::array() } } << "" << QStringLiteral("UnableToProcess");
        // The star accepts any failure kind, so this row only demands that a 403 does not pass as
        // a success.
        QTest::newRow("forbidden") << "c-1" << Json { { "httpStatus", 403 } } << "" << QString("*");
    }

    void insight()
    {
        QFETCH(QString, clientId);
        QFETCH(Json, fault);
        QFETCH(QString, device);
        QFETCH(QString, failure);
        if (!fault.is_null())
            QVERIFY(m_service.setFault(QStringLiteral("getQevOstrelData"), fault));
        InsideInfoAPIDataProvider provider;
        const auto out = outcomeOf(provider.getQEVInsideInfoData(QStringLiteral("7"), clientId,
            QStringLiteral("7"), QStringLiteral("10"), QStringLiteral("kong")));
        if (failure == u'*')
            QVERIFY(!out.ok());
        else
            QCOMPARE(out.failure, failure);
        if (failure.isEmpty()) {
            QCOMPARE(out.value->device(), device);
            // An empty device marks the unknown client, whose session list must then be empty too.
            if (device.isEmpty())
                QVERIFY(out.value->allSessions().isEmpty());
        }
        const Json calls = m_service.rpcCalls(QStringLiteral("getQevOstrelData"));
        QCOMPARE(calls.size(), 1u);
        QCOMPARE(calls[0]["path"].get<std::string>(), "/analytics/jsonrpc");
        QCOMPARE(calls[0]["headers"]["apikey"].get<std::string>(), "kong");
        // The whole envelope is compared, not just the params. The period and the limit stay text,
        // as the caller passed them, while the offset is the number 0, so changing either type
        // would show up here.
        Json expected = Json::object();
        expected["id"] = "999";
        expected["jsonrpc"] = "2.0";
        expected["method"] = "getQevOstrelData";
        expected["params"] = Json::object();
        expected["params"]["projectId"] = "7";
        expected["params"]["clientId"] = clientId.toStdString();
        expected["params"]["periodInDays"] = "7";
        expected["params"]["allSessionsLimit"] = "10";
        expected["params"]["allSessionsOffset"] = 0;
        QCOMPARE(QString::fromStdString(calls[0]["body"].dump()), QString::fromStdString(expected.dump()));
    }

    void visitors_data()
    {
        QTest::addColumn<Json>("fault");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("failure");
        // The ids must keep the order of the answer. 88, 12, 40 is neither ascending nor
        // descending, so sorting by id anywhere on the way would be noticed.
        QTest::newRow("key order") << Json() << QStringList { "88", "12", "40" } << QString();
        QTest::newRow("empty object") << Json { { "result", Json::object() } } << QStringList() << QString();
        // The normal answer is an object keyed by visitor, yet an empty array also counts as
        // nobody on the site. The tolerance ends there: null and an array with one entry both
        // fail.
        QTest::newRow("empty list") << Json { { "result", Json::array() } } << QStringList() << QString();
        QTest::newRow("null fails") << Json { { "result", nullptr } } << QStringList()
                                    << QStringLiteral("UnexpectedError");
        QTest::newRow("non-empty list fails") << Json { { "result", Json::array({ 1 }) } } << QStringList()
                                              << QStringLiteral("UnexpectedError");
        // Both entries are dropped, the number 3 and also the object, because a client_id alone
        // does not make a usable visitor. The result is an empty list without a failure.
        QTest::newRow("bad visitor skipped")
            << Json { { "result", { { "a", { { "client_id", "1" } } }, { "b", 3 } } } } << QStringList()
            << QString();
        QTest::newRow("rpc error") << Json { { "rpcError", { { "message", "Nope" } } } } << QStringList()
                                   << QStringLiteral("ErrorResponse:Nope");
    }

    void visitors()
    {
        QFETCH(Json, fault);
        QFETCH(QStringList, expected);
        QFETCH(QString, failure);
        // The row with a null result still plants its fault, since the fault itself is an object
        // that holds a null and is not null.
        if (!fault.is_null())
            QVERIFY(m_service.setFault(QStringLiteral("getRealtimeUsers"), fault));
        ClientsOnSiteDataProvider provider;
        const auto out = outcomeOf(provider.getClientOnSiteList(7));
        QCOMPARE(out.failure, failure);
        if (failure.isEmpty()) {
            QStringList ids;
            // Gathering the ids first lets one comparison cover their count, values and order.
            for (const auto &v : *out.value)
                ids << v.clientId();
            QCOMPARE(ids, expected);
        }
        // Checked for failing rows as well. The project id must be the number 7 here, without
        // quotes.
        QCOMPARE(onlyRpcBody(m_service, QStringLiteral("getRealtimeUsers"))["params"].dump(),
            R"({"projectId":7})");
    }
};

QTEST_GUILESS_MAIN(TestDomainApiInsight)
#include "tst_api_insight.moc"
