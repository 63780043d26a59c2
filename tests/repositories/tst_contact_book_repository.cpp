// The contact book and mini-CRM repositories against the local service: the mini-CRM token
// (kept in the stored user, renewed with less than a minute left, its expiry kept in UTC, one
// renewal for callers that find it stale together), the three parts of the book read side by
// side with an error text each, paging, the five-second cache, values that reach a URL
// query or path without changing what it asks, and the staff and departments answers read
// off the thread of the window.

#include "bloc/provider/app_context.h"
#include "data_providers/api_data_providers/departments_data_provider.h"
#include "data_providers/api_data_providers/employees_api_data_provider.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/contact_book_repository.h"
#include "repositories/mini_crm_repository.h"
#include "repositories/repository_assembly.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QMultiMap>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <ctime>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

/// The threads that wrote a warning of elements skipped, by the operation it names.
QMutex skippedMutex;
QMultiMap<QString, QThread *> skippedBy;
QtMessageHandler previousHandler = nullptr;

void recordSkipped(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("skipped an element"))) {
        const QMutexLocker lock(&skippedMutex);
        for (const QString &operation :
            { QStringLiteral("getEmployeesList"), QStringLiteral("getDepartmentsList") }) {
            if (message.contains(operation))
                skippedBy.insert(operation, QThread::currentThread());
        }
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

Json staffMember(const std::string &id)
{
    return Json { { "staffId", id }, { "status", true }, { "fio", "N " + id }, { "email", "" },
        { "veskId", nullptr }, { "extensionNumber", id },
        { "directions", { { "main", Json::array() }, { "additional", Json::array() } } },
        { "departments", Json::array() } };
}

} // namespace

class TstContactBookRepository : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    QDateTime m_now;
    CacheClock::TimePoint m_cacheNow = CacheClock::systemNow();

    std::unique_ptr<ContactBookRepository> makeRepository()
    {
        return std::make_unique<ContactBookRepository>(
            m_env.users, std::make_unique<EmployeesAPIDataProvider>(newApiClient()),
            std::make_unique<DepartmentsDataProvider>(newApiClient()),
            std::make_unique<MiniCrmAPIDataProvider>(newApiClient()), [this] { return m_cacheNow; },
            [this] { return m_now; });
    }

    int requestCount(const QString &method, const QString &path)
    {
        int count = 0;
        for (const Json &request : m_service.requests()) {
            if (QString::fromStdString(request.value("method", std::string())) == method
                && QString::fromStdString(request.value("path", std::string())) == path)
                ++count;
        }
        return count;
    }
    int logins() { return requestCount(QStringLiteral("POST"), QStringLiteral("/minicrm/login")); }
    int rpcCount(const char *method) { return int(m_service.rpcCalls(QString::fromLatin1(method)).size()); }

    User storedUser() const { return *m_env.users->getUser(); }
    void storeAccess(const std::optional<MiniCrmAccess> &access)
    {
        User user = storedUser();
        if (access)
            user = user.copyWith({ .miniCrmAccess = *access });
        else
            user = User::fromJson([&] {
                Json json = user.toJson();
                json.erase("miniCrmAccess");
                return json;
            }());
        runTask(m_env.users->setUser(user));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A zone whose clocks go back: on 2026-10-25 local 03:00-04:00 happens twice.
        qputenv("TZ", "Europe/Kyiv");
        tzset();
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }

    void cleanupTestCase() { m_service.stop(); }

    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        m_now = QDateTime::currentDateTimeUtc();
        m_cacheNow = CacheClock::systemNow();
        storeAccess(std::nullopt);
        QVERIFY(m_service.reset());
    }

    void cleanup() { m_env.clear(); }

    // A token is used while at least one whole minute is left, renewed otherwise.
    void tokenRenewal_data()
    {
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<int>("expectedLogins");
        QTest::newRow("no token") << -1 << 1;
        QTest::newRow("expired") << -30 << 1;
        QTest::newRow("59 s left") << 59 << 1;
        QTest::newRow("61 s left") << 61 << 0;
        QTest::newRow("an hour left") << 3600 << 0;
    }

    void tokenRenewal()
    {
        QFETCH(int, secondsLeft);
        if (secondsLeft != -1)
            storeAccess(
                MiniCrmAccess(QStringLiteral("crm.old"), formatMiniCrmExpiry(m_now.addSecs(secondsLeft))));
        auto repository = makeRepository();
        const ClientsData page = runTask(repository->getClientsList(QString()));
        QCOMPARE(page.clients().size(), 50);
        QTEST(logins(), "expectedLogins");
        if (logins() > 0) {
            // The new token is stored with the user, its expiry an hour from now in UTC.
            QVERIFY(storedUser().miniCrmAccess()->token().startsWith(QStringLiteral("crm.")));
            QCOMPARE(storedUser().miniCrmAccess()->expired(), formatMiniCrmExpiry(m_now.addSecs(3600)));
            // A second operation within the hour sends no login.
            m_now = m_now.addSecs(qint64(50) * 60);
            runTask(repository->getClientById(QStringLiteral("1001")));
            QCOMPARE(logins(), 1);
        }
    }

    // The token's expiry is compared as a moment, not as local wall-clock text: when the
    // clocks go back within the hour, a fresh token is still reused.
    void tokenExpiryAcrossClocksGoingBack()
    {
        m_now = QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC); // 03:30 local, summer time
        auto repository = makeRepository();
        runTask(repository->getClientsList(QString()));
        QCOMPARE(logins(), 1);
        m_now = m_now.addSecs(qint64(10) * 60);
        runTask(repository->getClientsList(QString()));
        runTask(repository->getClientById(QStringLiteral("1002")));
        QCOMPARE(logins(), 1);
    }

    void storedExpiryForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("moment");
        QTest::newRow("UTC form") << "2026-10-25T01:30:00Z"
                                  << QDateTime(QDate(2026, 10, 25), QTime(1, 30), Qt::UTC);
        QTest::newRow("older local form, winter")
            << "2026-12-01 12:00:00" << QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
        QTest::newRow("older local form, summer")
            << "2026-07-01 12:00:00" << QDateTime(QDate(2026, 7, 1), QTime(9, 0), Qt::UTC);
        QTest::newRow("not a date") << "tomorrow" << QDateTime();
    }

    void storedExpiryForms()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, moment);
        QCOMPARE(parseMiniCrmExpiry(text), moment);
    }

    // Two operations of two repositories that find the token stale together make one login;
    // both then use the one token stored.
    void concurrentRenewalsShareOneRequest()
    {
        QVERIFY(m_service.setFault(QStringLiteral("POST /minicrm/login"), Json { { "delayMs", 300 } }));
        auto *contactBook = m_env.context->repository<ContactBookRepository>();
        auto *miniCrm = m_env.context->repository<MiniCrmRepository>();
        auto first = contactBook->refreshUser();
        auto second = miniCrm->refreshUser();
        const User one = runTask(std::move(first));
        const User other = runTask(std::move(second));
        const ClientsData found = runTask(miniCrm->getClientsList(QStringLiteral("Marta Kovalenko")));
        QCOMPARE(found.clients().size(), 1);
        QCOMPARE(logins(), 1);
        QCOMPARE(one.miniCrmAccess(), storedUser().miniCrmAccess());
        QCOMPARE(other.miniCrmAccess(), storedUser().miniCrmAccess());
    }

    // A token asked for one account is never stored with another account that signed in while
    // the login was on its way: the operation fails and the new account keeps no token.
    void tokenStaysWithTheAccountThatAskedForIt()
    {
        QVERIFY(m_service.setFault(
            QStringLiteral("POST /minicrm/login"), Json { { "delayMs", 400 }, { "times", 1 } }));
        auto repository = makeRepository();
        auto renewal = repository->refreshUser();
        Json other = storedUser().toJson();
        other["userId"] = storedUser().userId() + 1;
        runTask(m_env.users->setUser(User::fromJson(other)));
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(std::move(renewal)));
        QCOMPARE(logins(), 1);
        QCOMPARE(storedUser().userId(), other["userId"].get<qint64>());
        QVERIFY(!storedUser().miniCrmAccess());
        // The new account's next operation asks for its own token.
        runTask(repository->getClientsList(QString()));
        QCOMPARE(logins(), 2);
        QVERIFY(storedUser().miniCrmAccess());
    }

    // A refused login reaches the caller and leaves the stored user as it was.
    void refusedLogin()
    {
        QVERIFY(m_service.setFault(QStringLiteral("POST /minicrm/login"), Json { { "httpStatus", 401 } }));
        auto repository = makeRepository();
        const User before = storedUser();
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(repository->getClientsList(QString())));
        QCOMPARE(storedUser(), before);
    }

    // Texts in a query or a path are sent as data: "&", "#", "=" and "/" change nothing of
    // what the request asks.
    void valuesInUrlsAreEncoded()
    {
        auto repository = makeRepository();
        const QString name = QStringLiteral("Smith & Sons #1 = a/b?");
        const std::optional<TextFieldData> row = TextFieldData::forNewContact(
            ClientContact::newContact(ClientContactType::phone, QStringLiteral("+380441239999")));
        const Client saved = runTask(repository->saveClient({ row, std::nullopt }, std::nullopt, name));
        QCOMPARE(saved.fullName(), name);
        const ClientsData found = runTask(repository->getClientsList(name));
        QCOMPARE(found.totalItems(), 1);
        QCOMPARE(found.clients().value(0).id(), saved.id());

        // "1001/../1002" is one (unknown) id, never the card 1002.
        QVERIFY_THROWS_EXCEPTION(
            ApiException, runTask(repository->getClientById(QStringLiteral("1001/../1002"))));
        QCOMPARE(
            runTask(repository->getClientById(QStringLiteral("1002"))).id(), std::optional<qint64>(1002));
    }

    // The three parts arrive side by side; a part that fails is empty with its error text.
    void partsFailOnTheirOwn_data()
    {
        QTest::addColumn<QString>("faultKey");
        QTest::addColumn<bool>("employeesFail");
        QTest::addColumn<bool>("departmentsFail");
        QTest::addColumn<bool>("clientsFail");
        QTest::newRow("none") << QString() << false << false << false;
        QTest::newRow("employees") << "getProjectStaffList" << true << false << false;
        QTest::newRow("departments") << "getDepartments" << false << true << false;
        QTest::newRow("clients") << "GET /minicrm/contacts" << false << false << true;
    }

    void partsFailOnTheirOwn()
    {
        QFETCH(QString, faultKey);
        QFETCH(bool, employeesFail);
        QFETCH(bool, departmentsFail);
        QFETCH(bool, clientsFail);
        if (!faultKey.isEmpty()) {
            const Json fault = faultKey.startsWith(QStringLiteral("GET"))
                ? Json { { "httpStatus", 500 } }
                : Json { { "rpcError", { { "code", -32000 }, { "message", "Staff is unavailable" } } } };
            QVERIFY(m_service.setFault(faultKey, fault));
        }
        auto repository = makeRepository();
        const ContactBookResult result = runTask(repository->getContactBookData());
        QCOMPARE(result.employeesError.has_value(), employeesFail);
        QCOMPARE(result.departmentsError.has_value(), departmentsFail);
        QCOMPARE(result.clientsError.has_value(), clientsFail);
        QCOMPARE(result.contactBook.employees().isEmpty(), employeesFail);
        QCOMPARE(result.contactBook.departments().isEmpty(), departmentsFail);
        QCOMPARE(result.contactBook.clients().clients().isEmpty(), clientsFail);
        if (employeesFail)
            QVERIFY(!result.employeesError->isEmpty());
        if (clientsFail)
            QCOMPARE(result.contactBook.clients(), ClientsData());
        if (!employeesFail)
            QVERIFY(result.contactBook.employees().first().isCurrentUser());
    }

    void noSignedInUserFailsTheWholeRead()
    {
        auto repository = makeRepository();
        runTask(m_env.users->clear());
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(repository->getContactBookData()));
        QCOMPARE(rpcCount("getProjectStaffList"), 0);
    }

    // A further page follows the clients shown and takes the page numbers of the new page;
    // the lists from store are not asked again. A failed page drops the clients shown.
    void paging()
    {
        auto repository = makeRepository();
        const ContactBookResult first = runTask(repository->getContactBookData());
        const ClientsData page1 = first.contactBook.clients();
        QCOMPARE(page1.clients().size(), 50);
        QCOMPARE(page1.totalItems(), 130);
        QCOMPARE(page1.currentPage(), 1);
        QCOMPARE(page1.nextPage(), 2);
        const int staffCalls = rpcCount("getProjectStaffList");

        const ContactBookResult second = runTask(repository->getContactBookData(
            QString(), 2, page1, first.contactBook.departments(), first.contactBook.employees()));
        QCOMPARE(rpcCount("getProjectStaffList"), staffCalls);
        const ClientsData page2 = second.contactBook.clients();
        QCOMPARE(page2.clients().size(), 100);
        QCOMPARE(page2.clients().first(), page1.clients().first());
        QCOMPARE(page2.currentPage(), 2);
        QCOMPARE(page2.nextPage(), 3);

        const ContactBookResult third = runTask(repository->getContactBookData(
            QString(), 3, page2, first.contactBook.departments(), first.contactBook.employees()));
        QCOMPARE(third.contactBook.clients().clients().size(), 130);
        QCOMPARE(third.contactBook.clients().currentPage(), third.contactBook.clients().nextPage());

        QVERIFY(m_service.setFault(QStringLiteral("GET /minicrm/contacts"), Json { { "httpStatus", 503 } }));
        const ContactBookResult failed = runTask(repository->getContactBookData(
            QString(), 3, page2, first.contactBook.departments(), first.contactBook.employees()));
        QVERIFY(failed.clientsError.has_value());
        QVERIFY(failed.contactBook.clients().clients().isEmpty());
    }

    // Within five seconds the cache answers alone; later it answers at once with the old book
    // and hands the newer one to the deferred callback. Other arguments get the stored book.
    void cache()
    {
        auto repository = makeRepository();
        QVERIFY(!repository->cachedContactBook());
        const ContactBookResult first = runTask(repository->getCachedContactBookData());
        QCOMPARE(rpcCount("getProjectStaffList"), 1);
        QCOMPARE(repository->cachedContactBook(), std::optional<ContactBook>(first.contactBook));

        m_cacheNow += 4s;
        std::optional<ContactBookResult> deferred;
        const auto onDeferred = [&deferred](const ContactBookResult &result) { deferred = result; };
        QCOMPARE(
            runTask(repository->getCachedContactBookData(QStringLiteral("Ann"), 1, {}, onDeferred)), first);
        QCOMPARE(rpcCount("getProjectStaffList"), 1);

        m_cacheNow += 2s;
        QVERIFY(m_service.setFault(QStringLiteral("getProjectStaffList"), Json { { "delayMs", 300 } }));
        const ContactBookResult stale
            = runTask(repository->getCachedContactBookData(QString(), 1, {}, onDeferred));
        QVERIFY(stale == first);
        QVERIFY(!deferred.has_value());
        QTRY_VERIFY_WITH_TIMEOUT(deferred.has_value(), 10000);
        QCOMPARE(rpcCount("getProjectStaffList"), 2);
        QCOMPARE(deferred->contactBook.employees(), first.contactBook.employees());

        runTask(repository->dispose());
        QVERIFY(!repository->cachedContactBook());
    }

    // A delete reaches the mini-CRM; a failed one reaches the caller.
    void removeClient()
    {
        auto repository = makeRepository();
        QVERIFY(runTask(repository->removeClientContact(1003)));
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(repository->getClientById(QStringLiteral("1003"))));
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(repository->removeClientContact(1003)));
    }

    // Reading thousands of staff members takes a quarter of a second: the staff and departments
    // answers are parsed and read on a worker thread, never on the window's, through the
    // repository the application assembles. An entry that cannot be read makes the reader
    // write a warning, which tells the thread it runs on.
    void staffAnswersAreReadOffTheWindowThread()
    {
        Json staff = Json::object();
        staff["a"] = staffMember("1");
        staff["b"] = 17;
        QVERIFY(m_service.setFault(QStringLiteral("getProjectStaffList"), Json { { "result", staff } }));
        const Json departments = Json::array(
            { { { "id", "1" }, { "name", "Sales" }, { "project_id", "7" }, { "extension_number", "200" } },
                17 });
        QVERIFY(m_service.setFault(QStringLiteral("getDepartments"), Json { { "result", departments } }));
        skippedBy.clear();
        previousHandler = qInstallMessageHandler(recordSkipped);
        const ContactBookResult result
            = runTask(m_env.context->repository<ContactBookRepository>()->getStaffData());
        qInstallMessageHandler(previousHandler);
        QVERIFY(!result.employeesError);
        QVERIFY(!result.departmentsError);
        QCOMPARE(result.contactBook.employees().size(), 1);
        QCOMPARE(result.contactBook.departments().size(), 1);
        const QMutexLocker lock(&skippedMutex);
        for (const QString &operation :
            { QStringLiteral("getEmployeesList"), QStringLiteral("getDepartmentsList") }) {
            QCOMPARE(skippedBy.count(operation), 1);
            QVERIFY2(skippedBy.value(operation) != QThread::currentThread(), qPrintable(operation));
        }
    }

    void employeesAlone()
    {
        auto repository = makeRepository();
        const QList<Employee> employees = runTask(repository->getEmployeesList());
        QCOMPARE(employees.size(), 4);
        QCOMPARE(rpcCount("getDepartments"), 0);
    }
};

QTEST_GUILESS_MAIN(TstContactBookRepository)
#include "tst_contact_book_repository.moc"
