#pragma once

#include "models/contact_book/contact_book.h"
#include "repositories/mini_crm_repository.h"
#include "services/cache/callback_cache.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class DepartmentsDataProvider;
class EmployeesAPIDataProvider;
class MiniCrmAPIDataProvider;
class UserDataProvider;

/// One answer of the contact book: the book (a part that failed is empty in it) and the
/// error text of each part that failed.
struct ContactBookResult
{
    std::optional<QString> clientsError;
    ContactBook contactBook;
    std::optional<QString> departmentsError;
    std::optional<QString> employeesError;

    bool operator==(const ContactBookResult &) const = default;
};

/**
 * @brief The contact book of the signed-in agent: staff, departments and one page of
 * mini-CRM clients read side by side (each part with its own error text), paging that
 * appends pages, and one five-second cache of the last answer whatever page and search were
 * asked (its callers use it for page 1 without a search only).
 */
class ContactBookRepository : public MiniCrmRepository
{
public:
    ContactBookRepository(std::shared_ptr<UserDataProvider> userDataProvider,
        std::unique_ptr<EmployeesAPIDataProvider> employees,
        std::unique_ptr<DepartmentsDataProvider> departments, std::unique_ptr<MiniCrmAPIDataProvider> miniCrm,
        CacheClock::Now cacheClock = &CacheClock::systemNow, MiniCrmClock now = {});
    ~ContactBookRepository() override;

    EmployeesAPIDataProvider *employeesProvider() const { return m_employees.get(); }
    DepartmentsDataProvider *departmentsProvider() const { return m_departments.get(); }

    /// A fresh book. `currentClientsData` (the clients shown) is followed by the new page;
    /// the lists from store are used instead of asking the service again.
    QCoro::Task<ContactBookResult> getContactBookData(QString search = {}, qint64 page = 1,
        std::optional<ClientsData> currentClientsData = {},
        std::optional<QList<Department>> departmentsFromStore = {},
        std::optional<QList<Employee>> employeesFromStore = {});
    /// The book through the cache; `onDeferredDone` receives a newer book read in the background.
    QCoro::Task<ContactBookResult> getCachedContactBookData(QString search = {}, qint64 page = 1,
        std::optional<ClientsData> currentClientsData = {},
        std::function<void(const ContactBookResult &)> onDeferredDone = {});

    /// The staff and the departments read afresh, side by side, each with its own error
    /// text; the result's book has no clients.
    QCoro::Task<ContactBookResult> getStaffData();
    QCoro::Task<QList<Employee>> getEmployeesList();
    /// Deletes the client card; true once the mini-CRM confirmed it.
    QCoro::Task<bool> removeClientContact(qint64 id);
    QCoro::Task<> dispose();

    /// The contact book of the last answer the cache holds; none before the first load.
    std::optional<ContactBook> cachedContactBook() const
    {
        const auto &result = m_contactBookCache.cachedValue();
        return result ? std::optional<ContactBook>(result->contactBook) : std::nullopt;
    }

private:
    QCoro::Task<QList<Department>> getDepartmentsList();
    QCoro::Task<ClientsData> getClientsPage(qint64 page, QString search);

    std::unique_ptr<EmployeesAPIDataProvider> m_employees;
    std::unique_ptr<DepartmentsDataProvider> m_departments;
    CallbackCache<ContactBookResult> m_contactBookCache;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
