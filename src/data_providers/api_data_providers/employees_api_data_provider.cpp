/*
 * Fetches a project's staff over JSON-RPC and turns the answer into a list of Employee records.
 * getEmployeesList sends the request and receives the answer as text, then passes it with
 * readStaff to a worker thread and awaits the finished list. readStaff uses nothing but its
 * arguments, so it shares no provider state with the thread that started the call.
 */
#include "data_providers/api_data_providers/employees_api_data_provider.h"

#include "api/api_endpoints.h"
#include "app/app_config.h"
#include "data_providers/api_data_providers/domain_api_support.h"
#include "data_providers/api_data_providers/rpc_result_off_thread.h"

#include <algorithm>

namespace qv {

EmployeesAPIDataProvider::EmployeesAPIDataProvider(std::unique_ptr<ApiClient> client, QObject *parent)
    : APIDataProvider(std::move(client), parent)
{ }

// A null result means no staff and gives an empty list, while a list, text or number fails the
// whole call.
QList<Employee> EmployeesAPIDataProvider::readStaff(const Json &result, qint64 staffId)
{
    if (result.is_null())
        return {};
    if (!result.is_object())
        throw JsonReadError(QStringLiteral("getProjectStaffList"), QStringLiteral("result"),
            QStringLiteral("is not an object keyed by staff member"));
    QList<Employee> staff;
    staff.reserve(qsizetype(result.size()));
    // ordered_json keeps the service's key order.
    for (const auto &item : result.items()) {
        // The try stands inside the loop, so one unreadable entry does not cost the others.
        try {
            staff.append(Employee::fromJson(item.value(), staffId));
        } catch (const std::exception &error) {
            DomainApi::logSkipped(QStringLiteral("getEmployeesList"), error);
        }
    }
    const auto own
        = std::find_if(staff.begin(), staff.end(), [](const Employee &e) { return e.isCurrentUser(); });
    // Rotating keeps the order of the rest: [A, B, own, C] becomes [own, A, B, C], where a swap
    // would give [own, B, A, C].
    if (own != staff.end() && own != staff.begin())
        std::rotate(staff.begin(), own, own + 1);
    return staff;
}

QCoro::Task<QList<Employee>> EmployeesAPIDataProvider::getEmployeesList(
    qint64 projectId, QString sip, QString authKey, qint64 staffId)
{
    return operation(QStringLiteral("getEmployeesList"),
        QStringLiteral("getEmployeesList: projectId:") + QString::number(projectId)
            + QStringLiteral(" sipAccount:") + sip + QStringLiteral(" staffId:") + QString::number(staffId),
        [this, projectId, sip, authKey, staffId]() -> QCoro::Task<QList<Employee>> {
            // The key travels as a header, so it must be set before the request is made.
            apiClient().setHeaders({ { QStringLiteral("auth-key"), authKey } });
            Json params = Json::object();
            params["projectId"] = projectId;
            params["sip"] = toStdString(sip);
            ApiResponse answer = co_await m_scope(apiClient().rpcText(QStringLiteral("getProjectStaffList"),
                ApiEndpoints::resolve(appConfig.stage().apiV3()), params));
            // Thousands of members: parsed and read on a worker thread.
            std::function<QList<Employee>(const Json &)> read
                = [staffId](const Json &result) { return readStaff(result, staffId); };
            co_return co_await m_scope(readRpcResultOffThread<QList<Employee>>(
                m_scope, apiClient(), std::move(answer), std::move(read)));
        });
}

} // namespace qv
