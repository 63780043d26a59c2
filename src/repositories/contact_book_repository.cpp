#include "repositories/contact_book_repository.h"

#include "data_providers/api_data_providers/departments_data_provider.h"
#include "data_providers/api_data_providers/employees_api_data_provider.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

namespace qv {

ContactBookRepository::ContactBookRepository(std::shared_ptr<UserDataProvider> userDataProvider,
    std::unique_ptr<EmployeesAPIDataProvider> employees, std::unique_ptr<DepartmentsDataProvider> departments,
    std::unique_ptr<MiniCrmAPIDataProvider> miniCrm)
    : m_userDataProvider(std::move(userDataProvider))
    , m_employees(std::move(employees))
    , m_departments(std::move(departments))
    , m_miniCrm(std::move(miniCrm))
{ }

ContactBookRepository::~ContactBookRepository() = default;

} // namespace qv
