/*
 * Fetches a project's custom statuses with one JSON-RPC call to the apiV3 address and reads the
 * elements of the result through AppStatus::customFromJson.
 */
#include "data_providers/api_data_providers/status/custom_status_data_provider.h"

#include "api/api_endpoints.h"
#include "app/app_config.h"
#include "data_providers/api_data_providers/domain_api_support.h"

namespace qv {

CustomStatusDataProvider::CustomStatusDataProvider(std::unique_ptr<ApiClient> client, QObject *parent)
    : APIDataProvider(std::move(client), parent)
{ }

QCoro::Task<QList<AppStatus>> CustomStatusDataProvider::getCustomStatusesList(qint64 projectId)
{
    return operation(QStringLiteral("getCustomStatusesList"),
        QStringLiteral("getCustomStatusesList: projectId:") + QString::number(projectId),
        [this, projectId]() -> QCoro::Task<QList<AppStatus>> {
            Json params = Json::object();
            params["projectId"] = projectId;
            const ApiResponse response = co_await m_scope(apiClient().rpc(QStringLiteral("getCustomStatuses"),
                ApiEndpoints::resolve(appConfig.stage().apiV3()), params));
            // at() throws when the key is absent, so a missing result fails the operation, while a
            // null one is accepted below.
            const Json &result = response.data.at("result");
            if (result.is_null())
                co_return QList<AppStatus> {};
            // The null case has to be taken before this test: null is not an array either and
            // would be thrown as a read error.
            if (!result.is_array())
                throw JsonReadError(QStringLiteral("getCustomStatuses"), QStringLiteral("result"),
                    QStringLiteral("is not a list"));
            co_return DomainApi::readEach<AppStatus>(
                result, QStringLiteral("getCustomStatusesList"), &AppStatus::customFromJson);
        });
}

} // namespace qv
