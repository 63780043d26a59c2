#pragma once

#include "models/contact_book/contact_book.h"
#include "services/cache/callback_cache.h"

#include <QString>

#include <memory>
#include <optional>

namespace qv {

class DepartmentsDataProvider;
class EmployeesAPIDataProvider;
class MiniCrmAPIDataProvider;
class UserDataProvider;

/// One answer of the contact book: what could be read, and the error text of each source
/// that failed.
struct ContactBookResult
{
    std::optional<QString> clientsError;
    std::optional<ContactBook> contactBook;
    std::optional<QString> departmentsError;
    std::optional<QString> employeesError;
};

/**
 * @brief The contact book of the signed-in agent: staff, departments and mini-CRM clients,
 * with one five-second cache of the last answer whatever page and search were asked.
 */
class ContactBookRepository
{
public:
    ContactBookRepository(std::shared_ptr<UserDataProvider> userDataProvider,
        std::unique_ptr<EmployeesAPIDataProvider> employees,
        std::unique_ptr<DepartmentsDataProvider> departments,
        std::unique_ptr<MiniCrmAPIDataProvider> miniCrm);
    ~ContactBookRepository();

    EmployeesAPIDataProvider *employeesProvider() const { return m_employees.get(); }
    DepartmentsDataProvider *departmentsProvider() const { return m_departments.get(); }
    MiniCrmAPIDataProvider *miniCrmProvider() const { return m_miniCrm.get(); }
    QCoro::Task<> dispose() { return m_contactBookCache.dispose(); }

    /// The contact book of the last answer the cache holds; none before the first load.
    std::optional<ContactBook> cachedContactBook() const
    {
        const auto &result = m_contactBookCache.cachedValue();
        return result ? result->contactBook : std::nullopt;
    }

private:
    std::shared_ptr<UserDataProvider> m_userDataProvider;
    std::unique_ptr<EmployeesAPIDataProvider> m_employees;
    std::unique_ptr<DepartmentsDataProvider> m_departments;
    std::unique_ptr<MiniCrmAPIDataProvider> m_miniCrm;
    CallbackCache<ContactBookResult> m_contactBookCache { std::chrono::seconds(5) };
};

} // namespace qv
