#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"
#include "models/contact_book/employee.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace qv {

/**
 * @brief The project's staff list for the contact book ("getProjectStaffList").
 *
 * The answer is an object keyed by staff member, read in the service's key order; the
 * signed-in agent's own entry is moved to the front. An entry that cannot be read is
 * logged and skipped. The answer is parsed and read on a worker thread: for thousands of
 * members that is a quarter of a second the user-interface thread would otherwise stall.
 */
class EmployeesAPIDataProvider : public APIDataProvider
{
    Q_OBJECT

public:
    explicit EmployeesAPIDataProvider(std::unique_ptr<ApiClient> client = {}, QObject *parent = nullptr);

    QCoro::Task<QList<Employee>> getEmployeesList(
        qint64 projectId, QString sip, QString authKey, qint64 staffId);

    /// Reads the result of "getProjectStaffList" (public for its table of cases); pure, so it
    /// may run on any thread (the provider reads the answer on a worker thread).
    static QList<Employee> readStaff(const Json &result, qint64 staffId);
};

} // namespace qv
