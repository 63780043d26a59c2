// Call history and power dialer providers against the local service: wire form, normal
// answers, odd and empty shapes, and the error kinds.
#include "data_providers/api_data_providers/call_history_data_provider.h"
#include "data_providers/api_data_providers/power_dialer_api_data_provider.h"
#include "services/helpers/transformer_helper.h"
#include "support/domain_api_support.h"

#include <QDate>
#include <QTest>
#include <QUrlQuery>

using namespace qv;
using namespace qv::test;

// Drives the two providers against a running local service and checks both ends of each exchange:
// the outcome the caller gets and the request the service recorded. The tests mostly come as a
// table and a body: the body plants the row's fault, if it has one, makes a single provider call,
// compares the outcome, then reads the recorded request back. One fixture is shared by the whole
// class and reset before each row, and the counts of exactly one request depend on that. The
// metatype declaration lets Json serve as a column type, so a row can carry its fault as data.
Q_DECLARE_METATYPE(qv::Json)

namespace {

// The values are picked to be recognisable in the requests: id 7 comes back as the x-project-id
// header, staffId 5002 as the last part of the power dialer path, and kongAuthKey as the auth-key
// header. The key holds a blank and an ampersand so that a wrongly escaped or cut key shows up in
// the comparison.
User demoUser()
{
    Account::Fields f;
    f.id = 7;
    f.kongAuthKey = QStringLiteral("kong key&1");
    f.staffId = 5002;
    f.extensionNumber = QStringLiteral("1003");
    return User::fromAccount(Account(f), AppStatus(), QStringLiteral("agent"), QStringLiteral("pw"),
        QString(), QStringLiteral("1003"), std::nullopt, std::nullopt, LoginType::credentials);
}

} // namespace

// The tables share a few conventions. A null fault leaves the service's normal answer in place, an
// empty failure means the call must succeed, and a row count of -1 means the provider must refuse
// before sending anything. A failure text is the error kind, with a colon and the message added
// for ErrorResponse.
class TestDomainApiCalls : public QObject
{
    Q_OBJECT

    LocalServiceFixture m_service;

private Q_SLOTS:
    // When this check fails, Qt Test runs none of the test functions, so a service that did not
    // start is reported once, with its own error text.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.errorText())); }
    // Qt Test calls this before each data row, not just once per function. Without it, requests
    // recorded for one row would be counted in the next.
    void init() { QVERIFY(m_service.reset()); }
    void cleanupTestCase() { m_service.stop(); }

    void missedCalls_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<Json>("fault");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("failure");
        QTest::newRow("seven days, 25 rows") << "7"
                                             << "25" << Json() << 5 << QString();
        QTest::newRow("one day, 2 rows") << "1"
                                         << "2" << Json() << 2 << QString();
        QTest::newRow("empty list") << "7"
                                    << "25" << Json { { "result", Json::array() } } << 0 << QString();
        // Of the three entries, the object with a calldate is kept, while the bare number 5 and
        // the object holding only a client are dropped, which leaves 1 row and no failure. One
        // unreadable entry must not cost the user the rest of the list.
        QTest::newRow("bad row skipped")
            << "7"
            << "25"
            << Json { { "result",
                   Json::array({ { { "calldate", "2026-12-14 10:00:00" }, { "qvrta_contact_id", "0" } }, 5,
                       { { "client", "x" } } }) } }
            << 1 << QString();
        // An empty array is a valid answer with no calls, but an empty object is the wrong shape
        // and has to fail, not pass as an empty list.
        QTest::newRow("object fails")
            << "7"
            << "25" << Json { { "result", Json::object() } } << 0 << QStringLiteral("UnexpectedError");
        QTest::newRow("rpc error") << "7"
                                   << "25"
                                   << Json { { "rpcError", { { "code", 3 }, { "message", "No reports" } } } }
                                   << 0 << QStringLiteral("ErrorResponse:No reports");
        QTest::newRow("period not a number") << "seven"
                                             << "25" << Json() << -1 << QStringLiteral("UnexpectedError");
        QTest::newRow("limit not a number") << "7"
                                            << "many" << Json() << -1 << QStringLiteral("UnexpectedError");
    }

    void missedCalls()
    {
        QFETCH(QString, period);
        QFETCH(QString, limit);
        QFETCH(Json, fault);
        QFETCH(int, rows);
        QFETCH(QString, failure);
        // For JSON-RPC calls the fault is keyed by the method name. It has to be set before the
        // provider call below.
        if (!fault.is_null())
            QVERIFY(m_service.setFault(QStringLiteral("getDataForMissedCallsForQEV"), fault));
        CallHistoryDataProvider provider;
        const auto out
            = outcomeOf(provider.getMissedCallList(period, limit, 7, 42, QStringLiteral("analytics-key")));
        QCOMPARE(out.failure, failure);
        const Json calls = m_service.rpcCalls(QStringLiteral("getDataForMissedCallsForQEV"));
        if (rows < 0) {
            QCOMPARE(calls.size(), 0u); // refused before any request
            return;
        }
        // A failed outcome has no list to measure, so the 0 given in the failing rows is only a
        // filler and is not compared.
        if (failure.isEmpty())
            QCOMPARE(out.value->size(), rows);
        // The request is checked for failing answers too, since the fault changes what comes back
        // and not what was sent.
        QCOMPARE(calls.size(), 1u);
        QCOMPARE(calls[0]["path"].get<std::string>(), "/reports/jsonrpc");
        QCOMPARE(calls[0]["headers"]["apikey"].get<std::string>(), "analytics-key");
        const Json params = calls[0]["body"]["params"];
        // The expected bounds come from TransformerHelper, so for most rows this proves that they
        // are sent as a from and to pair, not which days they cover. The width is pinned only for
        // period 1, further down.
        const QList<qint64> range = TransformerHelper::getDateFromTo(period.toInt());
        Json expected = Json::object();
        expected["projectId"] = 7;
        expected["userId"] = 42;
        expected["date"] = Json::array({ range[0], range[1] });
        expected["orderBy"] = Json { { "column", "calldate" }, { "direction", "DESC" } };
        expected["limit"] = Json::array({ 0, limit.toInt() });
        // Comparing the dumped text makes member order and value types count: a limit sent as "25"
        // in place of 25 would fail. Converting to QString lets Qt Test print both texts when they
        // differ.
        QCOMPARE(QString::fromStdString(params.dump()), QString::fromStdString(expected.dump()));
        if (period == u"1")
            QCOMPARE(range[1] - range[0], 86399);
    }

    // Uses the service's normal answer, the same 5 rows as the 25-row case above. The size is
    // checked first because QCOMPARE leaves the function on a mismatch, which keeps the index 1
    // below in range.
    void missedCallRowIsRead()
    {
        CallHistoryDataProvider provider;
        const auto calls = runTask(provider.getMissedCallList(
            QStringLiteral("7"), QStringLiteral("25"), 7, 42, QStringLiteral("k")));
        QCOMPARE(calls.size(), 5);
        QCOMPARE(calls[1].schemeName(), QStringLiteral("Main line"));
    }

    void myCalls_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<Json>("fault");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("failure");
        QTest::newRow("normal") << "7"
                                << "1003" << Json() << 4 << QString();
        // An unescaped ampersand would end the filter value at "10" and turn "03 x" into a
        // parameter of its own. Here the request only has to succeed; the exact escaping is
        // compared in myCallsUrlEncodesEveryValue.
        QTest::newRow("odd extension text is encoded") << "1"
                                                       << "10&03 x" << Json() << 4 << QString();
        QTest::newRow("empty list") << "7"
                                    << "1003" << Json { { "rawBody", "[]" } } << 0 << QString();
        // This endpoint answers with a plain array, so an object is a failure either way. With an
        // error member its message is passed on, and without one, as in the next row, the kind is
        // UnexpectedError.
        QTest::newRow("error member")
            << "7"
            << "1003" << Json { { "rawBody", R"({"error":{"message":"Bad filter"}})" } } << 0
            << QStringLiteral("ErrorResponse:Bad filter");
        QTest::newRow("object without error fails")
            << "7"
            << "1003" << Json { { "rawBody", R"({"rows":[]})" } } << 0 << QStringLiteral("UnexpectedError");
        // Only the entry with a calldate survives; the object that has just a caller and the bare
        // text are dropped, leaving 1.
        QTest::newRow("bad row skipped")
            << "7"
            << "1003" << Json { { "rawBody", R"([{"calldate":"2026-12-14 10:00:00"},{"caller":"1"},"x"])" } }
            << 1 << QString();
        QTest::newRow("unauthorized")
            << "7"
            << "1003" << Json { { "httpStatus", 401 } } << 0 << QStringLiteral("UnauthorizedRequest");
        QTest::newRow("period not a number") << "x"
                                             << "1003" << Json() << -1 << QStringLiteral("UnexpectedError");
    }

    void myCalls()
    {
        QFETCH(QString, period);
        QFETCH(QString, extension);
        QFETCH(Json, fault);
        QFETCH(int, rows);
        QFETCH(QString, failure);
        if (!fault.is_null())
            QVERIFY(m_service.setFault(QStringLiteral("GET /api/calls/list"), fault));
        CallHistoryDataProvider provider;
        const auto out = outcomeOf(
            provider.getMyCallList(period, QStringLiteral("25"), extension, QStringLiteral("kong key&1")));
        QCOMPARE(out.failure, failure);
        const Json requests = requestsUnder(m_service, QStringLiteral("/api/calls/list"));
        if (rows < 0) {
            QCOMPARE(requests.size(), 0u);
            return;
        }
        if (failure.isEmpty())
            QCOMPARE(out.value->size(), rows);
        QCOMPARE(requests.size(), 1u);
        // QUrlQuery splits and decodes the recorded query, so the comparisons below use readable
        // text such as "calldate desc" and do not depend on how the blank was escaped.
        const QUrlQuery query(QString::fromStdString(requests[0]["query"].get<std::string>()));
        // The start day is today minus the period: on 2026-12-14, period 7 gives 2026-12-07.
        QCOMPARE(query.queryItemValue(QStringLiteral("from")),
            QDate::currentDate().addDays(-period.toInt()).toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(query.queryItemValue(QStringLiteral("limit")), QStringLiteral("25"));
        QCOMPARE(query.queryItemValue(QStringLiteral("order")), QStringLiteral("calldate desc"));
        QCOMPARE(query.queryItemValue(QStringLiteral("fields")),
            QStringLiteral(
                "client_id,calldate,caller,dst,disposition,billsec,call_type,client_name,qvrta_contact_id"));
        // The key of this call travels in the query as auth-key, unlike the missed calls request,
        // which sends it as the apikey header.
        QVERIFY(!requests[0]["headers"].contains("apikey"));
    }

    // Needs no service, as the URL is built by a static function. Only the values are escaped:
    // "10&03" becomes 10%2603 and "k y=1" becomes k%20y%3D1, while the equals sign after
    // employee_number and the commas between the fields stay as they are.
    void myCallsUrlEncodesEveryValue()
    {
        const QString url = CallHistoryDataProvider::myCallsUrl(QStringLiteral("https://h/api"),
            QStringLiteral("2026-12-07"), QStringLiteral("10&03"), QStringLiteral("k y=1"),
            QStringLiteral("25"));
        QCOMPARE(url,
            QStringLiteral(
                "https://h/api/calls/list?from=2026-12-07&filters=employee_number=10%2603&auth-key=k%20y%3D1"
                "&fields=client_id,calldate,caller,dst,disposition,billsec,call_type,client_name,"
                "qvrta_contact_id&limit=25&order=calldate%20desc"));
    }

    void powerDialerRow_data()
    {
        QTest::addColumn<Json>("fault");
        // Qt Test insists that a value has exactly the column's type, so the rows write qint64(3);
        // a plain 3 would be an int and abort the test.
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("isLast");
        QTest::addColumn<QString>("fio");
        QTest::addColumn<QString>("failure");
        QTest::newRow("plus and blanks cleared")
            << Json() << qint64(15) << "+493012345678" << false << "Clara Campaign (staff 5002)" << QString();
        // A null number and a missing fio are both accepted and read as empty text, so a row
        // without them is still usable.
        QTest::newRow("null number, no fio")
            << Json { { "rawBody", R"({"campaignRow":{"id":3,"phone_number":null},"isLastNumber":true})" } }
            << qint64(3) << "" << true << "" << QString();
        QTest::newRow("no row") << Json { { "rawBody", R"({"isLastNumber":true})" } } << qint64(0) << ""
                                << false << "" << QStringLiteral("UnexpectedError");
        // Types are not converted: an id sent as text, a phone sent as a number and a flag sent as
        // "true" each give UnableToProcess. A missing campaignRow, in the row above, is the
        // different kind UnexpectedError.
        QTest::newRow("text id") << Json { { "rawBody",
            R"({"campaignRow":{"id":"3"},"isLastNumber":true})" } }
                                 << qint64(0) << "" << false << "" << QStringLiteral("UnableToProcess");
        QTest::newRow("numeric phone")
            << Json { { "rawBody", R"({"campaignRow":{"id":3,"phone_number":12},"isLastNumber":true})" } }
            << qint64(0) << "" << false << "" << QStringLiteral("UnableToProcess");
        QTest::newRow("text flag") << Json { { "rawBody",
            R"({"campaignRow":{"id":3,"phone_number":"1"},"isLastNumber":"true"})" } }
                                   << qint64(0) << "" << false << "" << QStringLiteral("UnableToProcess");
        QTest::newRow("unavailable") << Json { { "httpStatus", 503 } } << qint64(0) << "" << false << ""
                                     << QStringLiteral("ServiceUnavailable");
    }

    void powerDialerRow()
    {
        QFETCH(Json, fault);
        QFETCH(qint64, id);
        QFETCH(QString, phone);
        QFETCH(bool, isLast);
        QFETCH(QString, fio);
        QFETCH(QString, failure);
        // REST faults are keyed by the HTTP method and the start of the path, here without the
        // staff id.
        if (!fault.is_null())
            QVERIFY(m_service.setFault(QStringLiteral("GET /powerdialer/campaign-rows/staffs/"), fault));
        PowerDialerAPIDataProvider provider;
        const auto out = outcomeOf(provider.getPowerDialerData(demoUser()));
        QCOMPARE(out.failure, failure);
        if (failure.isEmpty())
            QCOMPARE(*out.value, PowerDialer(id, phone, isLast, fio));
        const Json requests = requestsUnder(m_service, QStringLiteral("/powerdialer/"));
        // Exactly one request is expected even after a 503, so a retry inside the provider would
        // break this test.
        QCOMPARE(requests.size(), 1u);
        QCOMPARE(requests[0]["method"].get<std::string>(), "GET");
        QCOMPARE(requests[0]["path"].get<std::string>(), "/powerdialer/campaign-rows/staffs/5002");
        QCOMPARE(requests[0]["headers"]["x-project-id"].get<std::string>(), "7");
        // In a header the key goes out unescaped, blank and ampersand included.
        QCOMPARE(requests[0]["headers"]["auth-key"].get<std::string>(), "kong key&1");
    }

    void acknowledgement_data()
    {
        QTest::addColumn<PowerDialerCallCompletionStatus>("status");
        QTest::addColumn<Json>("fault");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QString>("failure");
        QTest::newRow("ok") << PowerDialerCallCompletionStatus::ok << Json() << true << QString();
        QTest::newRow("fail") << PowerDialerCallCompletionStatus::fail << Json() << true << QString();
        // Only a JSON true counts as success. The text "true" and an absent member both give false
        // without a failure, so a caller can tell a refused acknowledgement from a broken request.
        QTest::newRow("text true is no")
            << PowerDialerCallCompletionStatus::fail << Json { { "rawBody", R"({"success":"true"})" } }
            << false << QString();
        QTest::newRow("absent is no")
            << PowerDialerCallCompletionStatus::ok << Json { { "rawBody", "{}" } } << false << QString();
        QTest::newRow("not found") << PowerDialerCallCompletionStatus::ok << Json { { "httpStatus", 404 } }
                                   << false << QStringLiteral("NotFound");
        QTest::newRow("list answer") << PowerDialerCallCompletionStatus::ok << Json { { "rawBody", "[]" } }
                                     << false << QStringLiteral("UnexpectedError");
    }

    void acknowledgement()
    {
        QFETCH(PowerDialerCallCompletionStatus, status);
        QFETCH(Json, fault);
        QFETCH(bool, expected);
        QFETCH(QString, failure);
        if (!fault.is_null())
            QVERIFY(m_service.setFault(QStringLiteral("POST /powerdialer/campaign-rows/"), fault));
        PowerDialerAPIDataProvider provider;
        const auto out = outcomeOf(provider.postCallCompletionStatus(15, status, demoUser()));
        QCOMPARE(out.failure, failure);
        if (failure.isEmpty())
            QCOMPARE(*out.value, expected);
        const Json requests = requestsUnder(m_service, QStringLiteral("/powerdialer/"));
        QCOMPARE(requests.size(), 1u);
        QCOMPARE(requests[0]["method"].get<std::string>(), "POST");
        // Both the row id and the status are carried by the path, which is why the body compared
        // below is just an empty object.
        QCOMPARE(QString::fromStdString(requests[0]["path"].get<std::string>()),
            QStringLiteral("/powerdialer/campaign-rows/15/ack/") + enumName(status));
        QCOMPARE(requests[0]["body"].get<std::string>(), "{}");
        QCOMPARE(requests[0]["headers"]["x-project-id"].get<std::string>(), "7");
    }
};

// The test needs an event loop but no display, so the guiless main is enough. The class is
// declared in a .cpp file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestDomainApiCalls)
#include "tst_api_calls.moc"
