// Staff, departments and status providers against the local service: wire form, normal
// answers, odd and empty shapes, and the error kinds.
#include "api/api_endpoints.h"
#include "data_providers/api_data_providers/departments_data_provider.h"
#include "data_providers/api_data_providers/employees_api_data_provider.h"
#include "data_providers/api_data_providers/status/custom_status_data_provider.h"
#include "data_providers/api_data_providers/status/vyt_api_data_provider.h"
#include "repositories/api_user_status_backend.h"
#include "support/domain_api_support.h"

#include <QTest>

using namespace qv;
using namespace qv::test;

// Data-driven Qt tests that run real provider objects against a service started once for the run
// and reset before each test row. A _data slot lists rows holding a fault, the expected result and
// a failure text; the slot of the same name installs the fault if there is one, makes the call,
// and compares the outcome. It then reads back the request the service recorded, so the answer
// handling and the outgoing wire form are checked together. The fault must be installed before the
// provider call, and recorded calls can be read only after it. Json is declared as a metatype here
// because the tables carry it as a column.
Q_DECLARE_METATYPE(qv::Json)

namespace {

// Reduces the employees to their ids in list order, so that one QCOMPARE checks both which entries
// survived and how they were arranged.
QStringList staffIds(const QList<Employee> &staff)
{
    QStringList ids;
    for (const auto &e : staff)
        ids << e.staffId();
    return ids;
}

// Builds a complete entry that the provider accepts, with empty lists and a null veskId. Rows that
// need a bad entry write it by hand, so a field the provider starts to require has to be added
// here too, or good entries would be skipped as well.
Json staffEntry(const std::string &id)
{
    return Json { { "staffId", id }, { "status", true }, { "fio", "N " + id }, { "email", "" },
        { "veskId", nullptr }, { "extensionNumber", id },
        { "directions", { { "main", Json::array() }, { "additional", Json::array() } } },
        { "departments", Json::array() } };
}

} // namespace

// All slots share the one service fixture, so faults and recorded calls would leak from row to row
// without the reset in init().
class TestDomainApiStaff : public QObject
{
    Q_OBJECT

    LocalServiceFixture m_service;

private Q_SLOTS:
    // A service that cannot start fails here with its own error text, and QtTest then runs none of
    // the test slots.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.errorText())); }
    // QtTest calls init() before every data row, not just once per slot. That is why each row
    // starts with no fault from the previous one, and why index 0 of the recorded calls is the
    // call that row made.
    void init() { QVERIFY(m_service.reset()); }
    void cleanupTestCase() { m_service.stop(); }

    void employees_data()
    {
        // A null Json in this column means no fault: employees() then leaves the service's normal
        // answer in place. An empty failure text likewise means the call must succeed.
        QTest::addColumn<Json>("fault");
        QTest::addColumn<qint64>("staffId");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("failure");

        // The normal answer lists 5003, 5001, 5002, 5004. With staff id 5002 that entry moves to
        // the front and the other three keep their relative order.
        QTest::newRow("own entry first, others in key order")
            << Json() << qint64(5002) << QStringList { "5002", "5003", "5001", "5004" } << QString();
        // 99 matches nobody in the answer, so nothing moves. This row shows the plain service
        // order that the row above rearranges.
        QTest::newRow("no own entry keeps the order")
            << Json() << qint64(99) << QStringList { "5003", "5001", "5002", "5004" } << QString();
        // Keys and ids are chosen so that the orders differ: z, a, m hold 1, 2, 3. With own id 3
        // the insertion order gives 3, 1, 2, whereas sorting by key would give 3, 2, 1. The row
        // therefore also relies on Json keeping insertion order.
        Json ordered = Json::object();
        ordered["z"] = staffEntry("1");
        ordered["a"] = staffEntry("2");
        ordered["m"] = staffEntry("3");
        QTest::newRow("service key order, not sorted")
            << Json { { "result", ordered } } << qint64(3) << QStringList { "3", "1", "2" } << QString();
        QTest::newRow("null is empty")
            << Json { { "result", nullptr } } << qint64(1) << QStringList() << QString();
        QTest::newRow("empty object is empty")
            << Json { { "result", Json::object() } } << qint64(1) << QStringList() << QString();
        // The staff result is an object keyed by entry, so even an empty list is the wrong shape
        // and fails, while null and an empty object both mean no staff.
        QTest::newRow("a list fails") << Json { { "result", Json::array() } } << qint64(1) << QStringList()
                                      << QStringLiteral("UnableToProcess");
        // Entry b has only an id and c is a bare number; both drop out without failing the call.
        // The survivors are 1 and 4, and own id 4 then goes first, so the skipping and the
        // reordering are tested together.
        Json withBad = Json::object();
        withBad["a"] = staffEntry("1");
        withBad["b"] = Json { { "staffId", "2" } };
        withBad["c"] = 17;
        withBad["d"] = staffEntry("4");
        QTest::newRow("bad entries are skipped")
            << Json { { "result", withBad } } << qint64(4) << QStringList { "4", "1" } << QString();
        // For an error reported inside the RPC answer, the failure text is the error kind, a colon
        // and the service's message. The HTTP status rows below expect the kind alone.
        QTest::newRow("rpc error") << Json { { "rpcError",
            { { "code", -32000 }, { "message", "No project" } } } }
                                   << qint64(1) << QStringList()
                                   << QStringLiteral("ErrorResponse:No project");
        QTest::newRow("unauthorized") << Json { { "httpStatus", 401 } } << qint64(1) << QStringList()
                                      << QStringLiteral("UnauthorizedRequest");
        QTest::newRow("unavailable") << Json { { "httpStatus", 503 } } << qint64(1) << QStringList()
                                     << QStringLiteral("ServiceUnavailable");
        QTest::newRow("not JSON") << Json { { "rawBody", "<html>" }, { "contentType", "text/html" } }
                                  << qint64(1) << QStringList() << QStringLiteral("UnexpectedError");
    }

    void employees()
    {
        QFETCH(Json, fault);
        QFETCH(qint64, staffId);
        QFETCH(QStringList, expected);
        QFETCH(QString, failure);
        if (!fault.is_null())
            QVERIFY(m_service.setFault(QStringLiteral("getProjectStaffList"), fault));
        EmployeesAPIDataProvider provider;
        const auto out = outcomeOf(
            provider.getEmployeesList(7, QStringLiteral("1003"), QStringLiteral("kong-key"), staffId));
        // The failure is compared first, because out.value is dereferenced only for rows that
        // expect success.
        QCOMPARE(out.failure, failure);
        if (failure.isEmpty())
            QCOMPARE(staffIds(*out.value), expected);
        // The request checks run for failing rows too: whatever the answer was, the request must
        // have gone out in the same form.
        const Json body = onlyRpcBody(m_service, QStringLiteral("getProjectStaffList"));
        // Comparing the dumped text pins the key order and the JSON types, with projectId a number
        // and sip a string. The staff id is absent from it, so putting the own entry first is done
        // on the client side.
        QCOMPARE(
            QString::fromStdString(body["params"].dump()), QStringLiteral(R"({"projectId":7,"sip":"1003"})"));
        const Json call = m_service.rpcCalls(QStringLiteral("getProjectStaffList"))[0];
        QCOMPARE(call["path"].get<std::string>(), "/v3/jsonrpc");
        QCOMPARE(call["headers"]["auth-key"].get<std::string>(), "kong-key");
    }

    void employeeRecordIsRead()
    {
        // No fault is set, so this reads the service's normal answer. Own id 5002 puts that
        // employee at index 0 and 5003 at index 1, as in the first row of employees_data().
        EmployeesAPIDataProvider provider;
        const auto staff
            = runTask(provider.getEmployeesList(7, QStringLiteral("1003"), QStringLiteral("k"), 5002));
        // A failed QCOMPARE leaves the slot, so the indexing below never reaches past a short
        // list.
        QCOMPARE(staff.size(), 4);
        QVERIFY(staff[0].isCurrentUser());
        QCOMPARE(staff[0].fio(), QStringLiteral("Maria Example"));
        QCOMPARE(staff[0].departments(), (QStringList { "1", "2" }));
        // An entry without a veskId gives an empty optional, not an empty string; the next
        // employee shows the filled case.
        QVERIFY(!staff[0].veskId());
        QCOMPARE(staff[1].veskId(), std::optional<QString>(QStringLiteral("vesk-5003")));
        QVERIFY(!staff[1].isCurrentUser());
    }

    void departments_data()
    {
        QTest::addColumn<Json>("fault");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("failure");
        QTest::newRow("answer order")
            << Json() << QStringList { "Sales", "Support", "Front desk" } << QString();
        QTest::newRow("null is empty") << Json { { "result", nullptr } } << QStringList() << QString();
        QTest::newRow("empty list") << Json { { "result", Json::array() } } << QStringList() << QString();
        // Only the first element is complete. The second has no name and the third is a plain
        // string, and neither spoils the rest of the list.
        QTest::newRow("bad element skipped") << Json { { "result",
            Json::array(
                { { { "id", "9" }, { "name", "Ops" }, { "project_id", "7" }, { "extension_number", "1" } },
                    { { "id", 10 } }, "text" }) } }
                                             << QStringList { "Ops" } << QString();
        // The reverse of the staff list: departments come as a list, so here an object is the
        // wrong shape, even an empty one.
        QTest::newRow("an object fails")
            << Json { { "result", Json::object() } } << QStringList() << QStringLiteral("UnableToProcess");
        // With no message in the error, the provider's failure still carries a text, the fixed
        // "Unknown error".
        QTest::newRow("rpc error without message")
            << Json { { "rpcError", { { "code", 5 } } } } << QStringList()
            << QStringLiteral("ErrorResponse:Unknown error");
        // The star is a marker read by departments(), not a failure text: any non-empty failure is
        // accepted for a dropped connection.
        QTest::newRow("dropped connection") << Json { { "drop", true } } << QStringList() << QString("*");
    }

    void departments()
    {
        QFETCH(Json, fault);
        QFETCH(QStringList, expected);
        QFETCH(QString, failure);
        if (!fault.is_null())
            QVERIFY(m_service.setFault(QStringLiteral("getDepartments"), fault));
        DepartmentsDataProvider provider;
        const auto out
            = outcomeOf(provider.getDepartmentsList(7, QStringLiteral("1003"), QStringLiteral("kong-key")));
        // The star row only has to fail with some text. Since the marker is not empty, the name
        // comparison further down is skipped for it as well.
        if (failure == u'*') {
            QVERIFY(!out.ok());
            QVERIFY(!out.failure.isEmpty());
        } else {
            QCOMPARE(out.failure, failure);
        }
        if (failure.isEmpty()) {
            QStringList names;
            for (const auto &d : *out.value)
                names << d.name();
            QCOMPARE(names, expected);
        }
        // Takes the first recorded call and leaves the number of calls unchecked, unlike
        // setVytSipStatus(), which insists on exactly one.
        const Json call = m_service.rpcCalls(QStringLiteral("getDepartments"))[0];
        QCOMPARE(call["body"]["params"].dump(), R"({"projectId":7,"sip":"1003"})");
        QCOMPARE(call["headers"]["auth-key"].get<std::string>(), "kong-key");
    }

    void customStatuses_data()
    {
        QTest::addColumn<Json>("fault");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::addColumn<QString>("failure");
        QTest::newRow("answer order") << Json() << QList<qint64> { 4, 5, 6 } << QString();
        QTest::newRow("null is empty") << Json { { "result", nullptr } } << QList<qint64>() << QString();
        // The second element's id is text where a number is expected and it has no title, so only
        // 7 remains.
        QTest::newRow("bad element skipped")
            << Json { { "result", Json::array({ { { "id", 7 }, { "title", "A" } }, { { "id", "x" } } }) } }
            << QList<qint64> { 7 } << QString();
        QTest::newRow("text fails") << Json { { "result", "none" } } << QList<qint64>()
                                    << QStringLiteral("UnableToProcess");
        QTest::newRow("too many requests")
            << Json { { "httpStatus", 429 } } << QList<qint64>() << QStringLiteral("TooManyRequests");
    }

    void customStatuses()
    {
        QFETCH(Json, fault);
        QFETCH(QList<qint64>, expected);
        QFETCH(QString, failure);
        if (!fault.is_null())
            QVERIFY(m_service.setFault(QStringLiteral("getCustomStatuses"), fault));
        CustomStatusDataProvider provider;
        const auto out = outcomeOf(provider.getCustomStatusesList(7));
        QCOMPARE(out.failure, failure);
        if (failure.isEmpty()) {
            QList<qint64> ids;
            for (const auto &s : *out.value) {
                ids << s.id();
                // Every status from this provider must be marked custom, whatever its id.
                QVERIFY(s.isCustom());
            }
            QCOMPARE(ids, expected);
        }
        QCOMPARE(onlyRpcBody(m_service, QStringLiteral("getCustomStatuses"))["params"].dump(),
            R"({"projectId":7})");
    }

    void setVytSipStatus_data()
    {
        // The params column holds the exact JSON expected on the wire; rows about failures leave
        // it empty, and the body check is then skipped.
        QTest::addColumn<bool>("online");
        QTest::addColumn<std::optional<qint64>>("customStatusId");
        QTest::addColumn<Json>("fault");
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("failure");
        // projectId travels as a string in this call, and vytOffline is the inverse of the online
        // argument: false is sent as true. Unset values are written as null, not left out, as
        // isOffline shows here and customStatusId in the next row.
        QTest::newRow("custom status")
            << false << std::optional<qint64>(12) << Json()
            << R"({"projectId":"7","sip":"1003","vytOffline":true,"customStatusId":12,"isOffline":null})"
            << QString();
        QTest::newRow("online")
            << true << std::optional<qint64>() << Json()
            << R"({"projectId":"7","sip":"1003","vytOffline":false,"customStatusId":null,"isOffline":null})"
            << QString();
        // The result must be a JSON boolean; the string "true" is not converted.
        QTest::newRow("non-flag result fails")
            << true << std::optional<qint64>() << Json { { "result", "true" } } << QString()
            << QStringLiteral("UnableToProcess");
        QTest::newRow("server error") << true << std::optional<qint64>() << Json { { "httpStatus", 500 } }
                                      << QString() << QStringLiteral("InternalServerError");
        // The service took the whole report and the connection went without an answer: the
        // report is not sent again by the network layer (the status controller decides).
        QTest::newRow("connection lost after the report went out")
            << true << std::optional<qint64>() << Json { { "drop", true } } << QString()
            << QStringLiteral("DeliveryUnknown");
    }

    void setVytSipStatus()
    {
        QFETCH(bool, online);
        QFETCH(std::optional<qint64>, customStatusId);
        QFETCH(Json, fault);
        QFETCH(QString, params);
        QFETCH(QString, failure);
        if (!fault.is_null())
            QVERIFY(m_service.setFault(QStringLiteral("catchVytSipStatus"), fault));
        VYTAPIDataProvider provider;
        const auto out = outcomeOf(
            provider.setVytSipStatus(QStringLiteral("7"), QStringLiteral("1003"), online, customStatusId));
        QCOMPARE(out.failure, failure);
        if (failure.isEmpty())
            QCOMPARE(*out.value, true);
        // One post per report, whatever became of it.
        QTest::qWait(failure.isEmpty() ? 0 : 300);
        // For rows that expect a failure, the 300 ms wait gives a repeated post time to arrive,
        // since counting at once could miss it. A repeat that came later than that would go
        // unnoticed.
        QCOMPARE(m_service.rpcCalls(QStringLiteral("catchVytSipStatus")).size(), std::size_t(1));
        const Json call = m_service.rpcCalls(QStringLiteral("catchVytSipStatus"))[0];
        // Status reports go to a different path from the staff list, which employees() expects at
        // /v3/jsonrpc.
        QCOMPARE(call["path"].get<std::string>(), "/backend/jsonrpc");
        if (!params.isEmpty())
            QCOMPARE(QString::fromStdString(call["body"]["params"].dump()), params);
    }

    void actualSipStatus_data()
    {
        QTest::addColumn<Json>("fault");
        QTest::addColumn<bool>("hasObject");
        QTest::addColumn<QString>("failure");
        // hasObject separates two kinds of success: an object came back, or there is no current
        // status. In the not-found row it is not looked at, because the call itself fails.
        QTest::newRow("object") << Json() << true << QString();
        QTest::newRow("false is none") << Json { { "result", false } } << false << QString();
        QTest::newRow("null is none") << Json { { "result", nullptr } } << false << QString();
        // Anything here that is not an object counts as no status and not as an error, in contrast
        // to the list providers, where a wrong shape gives UnableToProcess.
        QTest::newRow("list is none") << Json { { "result", Json::array({ 1 }) } } << false << QString();
        QTest::newRow("not found") << Json { { "httpStatus", 404 } } << false << QStringLiteral("NotFound");
    }

    void actualSipStatus()
    {
        QFETCH(Json, fault);
        QFETCH(bool, hasObject);
        QFETCH(QString, failure);
        if (!fault.is_null())
            QVERIFY(m_service.setFault(QStringLiteral("getActualSipStatus"), fault));
        auto vyt = std::make_shared<VYTAPIDataProvider>();
        // This case goes through the backend that wraps both providers, not through a provider
        // directly, so the argument conversion on the way down is covered too.
        ApiUserStatusBackend backend(vyt, std::make_shared<CustomStatusDataProvider>());
        const auto out = outcomeOf(backend.getActualSipStatus(QStringLiteral("7"), QStringLiteral("1003")));
        QCOMPARE(out.failure, failure);
        if (failure.isEmpty()) {
            // There are two layers to unwrap: out.value is present when the call succeeded, and
            // the optional inside it is filled only when the service returned an object.
            QCOMPARE(out.value->has_value(), hasObject);
            if (hasObject)
                QCOMPARE((**out.value)["statusType"].get<std::string>(), "online");
        }
        // The project id goes out as a number here.
        QCOMPARE(onlyRpcBody(m_service, QStringLiteral("getActualSipStatus"))["params"].dump(),
            R"({"projectId":7,"sip":"1003"})");
    }
};

// The guiless main creates a QCoreApplication, which gives the network calls an event loop without
// needing a display. The moc include after it is required because the Q_OBJECT class is defined in
// a .cpp file.
QTEST_GUILESS_MAIN(TestDomainApiStaff)
#include "tst_api_staff.moc"
