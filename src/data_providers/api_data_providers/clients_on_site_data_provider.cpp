/*
 * Asks the platform integration service for a project's current visitors and reads them from the
 * values of the answer's object. It loops over the object itself, since DomainApi::readEach takes
 * only arrays, and reports a visitor that cannot be read through logSkipped.
 */
#include "data_providers/api_data_providers/clients_on_site_data_provider.h"

#include "api/api_endpoints.h"
#include "app/app_config.h"
#include "data_providers/api_data_providers/domain_api_support.h"

namespace qv {

ClientsOnSiteDataProvider::ClientsOnSiteDataProvider(std::unique_ptr<ApiClient> client, QObject *parent)
    : APIDataProvider(std::move(client), parent)
{ }

QCoro::Task<QList<ClientOnSite>> ClientsOnSiteDataProvider::getClientOnSiteList(qint64 projectId)
{
    return operation(QStringLiteral("getClientOnSiteList"),
        QStringLiteral("getClientOnSiteList: projectId:") + QString::number(projectId),
        [this, projectId]() -> QCoro::Task<QList<ClientOnSite>> {
            Json params = Json::object();
            params["projectId"] = projectId;
            const ApiResponse response = co_await m_scope(apiClient().rpc(QStringLiteral("getRealtimeUsers"),
                ApiEndpoints::resolve(appConfig.stage().platformIntegration()), params));
            const Json &result = response.data.at("result");
            // Both empty forms mean no visitors. The type test is needed because empty() is also
            // true for null, which has to throw below, as a non-empty list does.
            if ((result.is_object() || result.is_array()) && result.empty())
                co_return QList<ClientOnSite> {};
            if (!result.is_object())
                throw std::runtime_error("the visitors answer is not an object keyed by visitor");
            QList<ClientOnSite> visitors;
            for (const auto &item : result.items()) {
                // The try stands inside the loop, so a bad visitor costs only itself; each one
                // gets its own warning.
                try {
                    visitors.append(ClientOnSite::fromJson(item.value()));
                } catch (const std::exception &error) {
                    DomainApi::logSkipped(QStringLiteral("getClientOnSiteList"), error);
                }
            }
            co_return visitors;
        });
}

} // namespace qv
