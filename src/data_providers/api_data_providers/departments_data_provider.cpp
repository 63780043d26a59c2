#include "data_providers/api_data_providers/departments_data_provider.h"

#include "api/api_endpoints.h"
#include "app/app_config.h"
#include "data_providers/api_data_providers/domain_api_support.h"

namespace qv {

DepartmentsDataProvider::DepartmentsDataProvider(std::unique_ptr<ApiClient> client, QObject *parent)
    : APIDataProvider(std::move(client), parent)
{ }

QCoro::Task<QList<Department>> DepartmentsDataProvider::getDepartmentsList(
    qint64 projectId, QString sip, QString authKey)
{
    return operation(QStringLiteral("getDepartmentsList"),
        QStringLiteral("getDepartmentsList: projectId:") + QString::number(projectId)
            + QStringLiteral(" sipAccount:") + sip,
        [this, projectId, sip, authKey]() -> QCoro::Task<QList<Department>> {
            apiClient().setHeaders({ { QStringLiteral("auth-key"), authKey } });
            Json params = Json::object();
            params["projectId"] = projectId;
            params["sip"] = toStdString(sip);
            const ApiResponse response = co_await apiClient().rpc(
                QStringLiteral("getDepartments"), ApiEndpoints::resolve(appConfig.stage().apiV3()), params);
            const Json &result = response.data.at("result");
            if (result.is_null())
                co_return QList<Department> {};
            if (!result.is_array())
                throw JsonReadError(QStringLiteral("getDepartments"), QStringLiteral("result"),
                    QStringLiteral("is not a list"));
            co_return DomainApi::readEach<Department>(
                result, QStringLiteral("getDepartmentsList"), &Department::fromJson);
        });
}

} // namespace qv
