/*
 * Puts the contact book together from three reads (departments, employees, one page of clients)
 * that start together and are then awaited one by one. Each read runs as a cancelable operation
 * wrapped by settle, which turns a failure into a text, so one failing part leaves the others
 * usable. The cached read wraps the full read, and the staff read repeats the pattern without
 * clients. Client requests go through the refreshed user of the base class, while staff requests
 * use the stored user as it is.
 */
#include "repositories/contact_book_repository.h"

#include "api/api_exception.h"
#include "app/app_logs.h"
#include "data_providers/api_data_providers/departments_data_provider.h"
#include "data_providers/api_data_providers/employees_api_data_provider.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "services/cache/cancelable_operation.h"

#include <stdexcept>

namespace qv {

namespace {

const QString kTag = QStringLiteral("ContactBookRepository");

/// One part of the book: its value, or the text of its failure.
template<class T> struct Part
{
    std::optional<T> value;
    std::optional<QString> error;
};

// Waits for one operation and turns its outcome into data: afterwards exactly one of `value` and
// `error` is set. If employees fail and departments load, the book still gets its departments and
// employeesError holds the text. Cancellation is the exception to this and passes through. The
// operation is taken by value, so the coroutine holds its own handle while it waits.
template<class T> QCoro::Task<Part<T>> settle(CancelableOperation<T> operation, QString tag)
{
    Part<T> part;
    try {
        part.value = co_await operation.value();
    } catch (const OperationCanceled &) {
        throw; // the whole read is cancelled, not this part failed
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        log.e(kTag, tag, LogError::withStack(failure));
        part.error = ApiException::handleException(failure)->message();
    }
    co_return part;
}

// Wraps a value already at hand as an operation, so that a list from the store and a list still
// being read have the same type and go through settle alike. The inner coroutine reads `value`
// from the lambda's closure and has no suspension point; keep it so, or copy the value into the
// coroutine first.
template<class T> CancelableOperation<T> completed(const TaskScope &owner, T value)
{
    std::function<QCoro::Task<T>()> work = [value]() -> QCoro::Task<T> { co_return value; };
    return CancelableOperation<T>::start(owner, std::move(work));
}

// Returns a copy, so the caller's user stays the same across later awaits even if the stored one
// changes. The operation name starts the exception text, as in "getStaffData: no stored user".
User requireUser(const UserDataProvider &users, const char *operation)
{
    const std::optional<User> user = users.getUser();
    if (!user)
        throw std::runtime_error(std::string(operation) + ": no stored user");
    return *user;
}

} // namespace

// The user provider and the mini-CRM provider move into the base class and are reached through its
// accessors later on. The two clocks are separate: `cacheClock` times the five-second cache, `now`
// goes to the base.
ContactBookRepository::ContactBookRepository(std::shared_ptr<UserDataProvider> userDataProvider,
    std::unique_ptr<EmployeesAPIDataProvider> employees, std::unique_ptr<DepartmentsDataProvider> departments,
    std::unique_ptr<MiniCrmAPIDataProvider> miniCrm, CacheClock::Now cacheClock, MiniCrmClock now)
    : MiniCrmRepository(std::move(userDataProvider), std::move(miniCrm), std::move(now))
    , m_employees(std::move(employees))
    , m_departments(std::move(departments))
    , m_contactBookCache(std::chrono::seconds(5), std::move(cacheClock))
{ }

ContactBookRepository::~ContactBookRepository() = default;

// With both lists supplied the user check is skipped here, and the clients read, which refreshes
// the user itself, is the one that can fail for lack of a user.
QCoro::Task<ContactBookResult> ContactBookRepository::getContactBookData(QString search, qint64 page,
    std::optional<ClientsData> currentClientsData, std::optional<QList<Department>> departmentsFromStore,
    std::optional<QList<Employee>> employeesFromStore)
{
    log.d(kTag, QStringLiteral("getContactBookData: search:%1 page:%2").arg(search).arg(page));
    // Read before anything starts: without a signed-in user the whole read fails.
    if (!departmentsFromStore || !employeesFromStore)
        requireUser(*userDataProvider(), "getContactBookData");

    std::function<QCoro::Task<QList<Department>>()> readDepartments
        = [this]() { return getDepartmentsList(); };
    std::function<QCoro::Task<QList<Employee>>()> readEmployees = [this]() { return getEmployeesList(); };
    // `page` and `search` are captured by copy and passed on as by-value parameters, so the
    // running read does not depend on this lambda.
    std::function<QCoro::Task<ClientsData>()> readClients
        = [this, page, search]() { return getClientsPage(page, search); };
    // A supplied list replaces its read. With departments given and employees not, two reads start
    // (employees and clients) instead of three.
    const auto departmentsRun = departmentsFromStore
        ? completed(m_scope, *departmentsFromStore)
        : CancelableOperation<QList<Department>>::start(m_scope, readDepartments);
    const auto employeesRun = employeesFromStore
        ? completed(m_scope, *employeesFromStore)
        : CancelableOperation<QList<Employee>>::start(m_scope, readEmployees);
    const auto clientsRun = CancelableOperation<ClientsData>::start(m_scope, readClients);

    const QString departmentsTag = QStringLiteral("_getDepartmentsList");
    const QString employeesTag = QStringLiteral("_getEmployeesList");
    const QString clientsTag = QStringLiteral("_getClientsList");
    auto departmentsWait = settle(departmentsRun, departmentsTag);
    auto employeesWait = settle(employeesRun, employeesTag);
    auto clientsWait = settle(clientsRun, clientsTag);
    // The reads are already running, so awaiting them in turn does not line them up: parts that
    // take 1, 2 and 3 seconds are ready after about 3, not 6.
    const Part<QList<Department>> departments = co_await m_scope(std::move(departmentsWait));
    const Part<QList<Employee>> employees = co_await m_scope(std::move(employeesWait));
    const Part<ClientsData> clientsPage = co_await m_scope(std::move(clientsWait));

    // Stays empty when the page failed, even if currentClientsData was given, so a caller must
    // look at clientsError before it replaces the clients it shows.
    ClientsData clients;
    if (clientsPage.value) {
        clients = *clientsPage.value;
        if (currentClientsData) {
            // The clients already shown come first and the new page follows: 20 shown and 20 read
            // give 40. copyWith is called on the new page, so the record is built from that page
            // and not from the older one.
            QList<Client> joined = currentClientsData->clients();
            joined.append(clients.clients());
            clients = clients.copyWith(joined);
        }
    }
    ContactBookResult result;
    // A failed part becomes an empty list here; the error fields below are what tells "failed"
    // from "nothing there".
    result.contactBook = ContactBook(employees.value.value_or(QList<Employee>()),
        departments.value.value_or(QList<Department>()), clients);
    result.clientsError = clientsPage.error;
    result.departmentsError = departments.error;
    result.employeesError = employees.error;
    co_return result;
}

QCoro::Task<ContactBookResult> ContactBookRepository::getCachedContactBookData(QString search, qint64 page,
    std::optional<ClientsData> currentClientsData,
    std::function<void(const ContactBookResult &)> onDeferredDone)
{
    log.d(kTag, QStringLiteral("getCachedContactBookData: search:%1 page:%2").arg(search).arg(page));
    // The arguments are captured by copy because the cache may run the fetch in the background,
    // after this call has returned.
    CallbackCache<ContactBookResult>::Fetch fetch = [this, search, page, currentClientsData]() {
        return getContactBookData(search, page, currentClientsData);
    };
    // The cache gets a callable in every case, and the check for an empty onDeferredDone is made
    // inside it.
    CallbackCache<ContactBookResult>::Callback deferred = [onDeferredDone](const ContactBookResult &result) {
        if (onDeferredDone)
            onDeferredDone(result);
    };
    auto pending = m_contactBookCache.get(std::move(fetch), std::move(deferred));
    ContactBookResult result = co_await m_scope(std::move(pending));
    co_return result;
}

// Works like getContactBookData with two reads instead of three. It bypasses the cache, neither
// reading nor filling it, and leaves clientsError unset because no clients were asked for.
QCoro::Task<ContactBookResult> ContactBookRepository::getStaffData()
{
    log.d(kTag, QStringLiteral("getStaffData"));
    // Without this early check a missing user would be thrown inside each read and settle would
    // turn it into two part errors instead of failing the call.
    requireUser(*userDataProvider(), "getStaffData");
    std::function<QCoro::Task<QList<Department>>()> readDepartments
        = [this]() { return getDepartmentsList(); };
    std::function<QCoro::Task<QList<Employee>>()> readEmployees = [this]() { return getEmployeesList(); };
    const auto departmentsRun = CancelableOperation<QList<Department>>::start(m_scope, readDepartments);
    const auto employeesRun = CancelableOperation<QList<Employee>>::start(m_scope, readEmployees);
    auto departmentsWait = settle(departmentsRun, QStringLiteral("_getDepartmentsList"));
    auto employeesWait = settle(employeesRun, QStringLiteral("_getEmployeesList"));
    const Part<QList<Department>> departments = co_await m_scope(std::move(departmentsWait));
    const Part<QList<Employee>> employees = co_await m_scope(std::move(employeesWait));
    ContactBookResult result;
    result.contactBook = ContactBook(employees.value.value_or(QList<Employee>()),
        departments.value.value_or(QList<Department>()), ClientsData());
    result.departmentsError = departments.error;
    result.employeesError = employees.error;
    co_return result;
}

// Called directly, a failure reaches the caller as an exception; called through settle, the same
// failure becomes employeesError.
QCoro::Task<QList<Employee>> ContactBookRepository::getEmployeesList()
{
    log.d(kTag, QStringLiteral("getEmployeesList"));
    const User user = requireUser(*userDataProvider(), "getEmployeesList");
    co_return co_await m_scope(
        m_employees->getEmployeesList(user.id(), user.qevSip(), user.kongAuthKey(), user.staffId()));
}

QCoro::Task<QList<Department>> ContactBookRepository::getDepartmentsList()
{
    log.d(kTag, QStringLiteral("_getDepartmentsList"));
    const User user = requireUser(*userDataProvider(), "_getDepartmentsList");
    co_return co_await m_scope(
        m_departments->getDepartmentsList(user.id(), user.qevSip(), user.kongAuthKey()));
}

QCoro::Task<ClientsData> ContactBookRepository::getClientsPage(qint64 page, QString search)
{
    log.d(kTag, QStringLiteral("_getClientsList: page:%1 search:%2").arg(page).arg(search));
    // The refresh has to finish first, and the user it returns is the one sent with the request,
    // not a copy read earlier.
    const User user = co_await m_scope(refreshUser());
    co_return co_await m_scope(miniCrmProvider()->getClientsList(page, search, user));
}

// The result is true or an exception: a failure of the refresh or of the removal leaves through
// co_await, and false is not returned. The book cache is left as it is.
QCoro::Task<bool> ContactBookRepository::removeClientContact(qint64 id)
{
    log.d(kTag, QStringLiteral("removeClientContact: contactId:") + QString::number(id));
    const User user = co_await m_scope(refreshUser());
    co_await m_scope(miniCrmProvider()->removeClientContact(user, QString::number(id)));
    co_return true;
}

QCoro::Task<> ContactBookRepository::dispose()
{
    log.d(kTag, QStringLiteral("dispose"));
    co_await m_scope(m_contactBookCache.dispose());
}

} // namespace qv
