/*
 * Requests a project's departments and has the answer turned into a list on a worker thread.
 * getDepartmentsList sets the key header, awaits the answer and hands it with readDepartments to
 * readRpcResultOffThread, whose result it returns.
 */
#include "data_providers/api_data_providers/departments_data_provider.h"

#include "api/api_endpoints.h"
#include "app/app_config.h"
#include "data_providers/api_data_providers/domain_api_support.h"
#include "data_providers/api_data_providers/rpc_result_off_thread.h"

namespace qv {

DepartmentsDataProvider::DepartmentsDataProvider(std::unique_ptr<ApiClient> client, QObject *parent)
    : APIDataProvider(std::move(client), parent)
{ }

QList<Department> DepartmentsDataProvider::readDepartments(const Json &result)
{
    if (result.is_null())
        return {};
    // readEach returns an empty list for anything but an array, so without this check a wrong
    // answer would look like a project without departments.
    if (!result.is_array())
        throw JsonReadError(
            QStringLiteral("getDepartments"), QStringLiteral("result"), QStringLiteral("is not a list"));
    return DomainApi::readEach<Department>(
        result, QStringLiteral("getDepartmentsList"), &Department::fromJson);
}

QCoro::Task<QList<Department>> DepartmentsDataProvider::getDepartmentsList(
    qint64 projectId, QString sip, QString authKey)
{
    return operation(QStringLiteral("getDepartmentsList"),
        QStringLiteral("getDepartmentsList: projectId:") + QString::number(projectId)
            + QStringLiteral(" sipAccount:") + sip,
        [this, projectId, sip, authKey]() -> QCoro::Task<QList<Department>> {
            // The header is set on the client, so this has to precede the call.
            apiClient().setHeaders({ { QStringLiteral("auth-key"), authKey } });
            Json params = Json::object();
            params["projectId"] = projectId;
            params["sip"] = toStdString(sip);
            ApiResponse answer = co_await m_scope(apiClient().rpcText(
                QStringLiteral("getDepartments"), ApiEndpoints::resolve(appConfig.stage().apiV3()), params));
            // Read on a worker thread, as the staff beside it are.
            std::function<QList<Department>(const Json &)> read = &DepartmentsDataProvider::readDepartments;
            // Both answer and read are moved from here and must not be used afterwards.
            co_return co_await m_scope(readRpcResultOffThread<QList<Department>>(
                m_scope, apiClient(), std::move(answer), std::move(read)));
        });
}

} // namespace qv
