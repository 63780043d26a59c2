/*
 * Reports the availability of an agent's sip and reads back the status object held for it, both as
 * JSON-RPC calls to the qevBackendApi address. The report goes through rpcOnce and insists on a
 * boolean result, while the query goes through rpc and turns a result that is not an object into
 * an empty optional. Neither method keeps anything between calls.
 */
#include "data_providers/api_data_providers/status/vyt_api_data_provider.h"

#include "api/api_endpoints.h"
#include "app/app_config.h"
#include "data_providers/api_data_providers/domain_api_support.h"

namespace qv {

VYTAPIDataProvider::VYTAPIDataProvider(std::unique_ptr<ApiClient> client, QObject *parent)
    : APIDataProvider(std::move(client), parent)
{ }

QCoro::Task<bool> VYTAPIDataProvider::setVytSipStatus(QString projectId, QString sip, bool isOnline,
    std::optional<qint64> customStatusId, std::optional<bool> isOffline)
{
    return operation(QStringLiteral("setVytSipStatus"),
        QStringLiteral("setVytSipStatus: projectId:") + projectId + QStringLiteral(" sip:") + sip
            + QStringLiteral(" isOnline:") + (isOnline ? QStringLiteral("true") : QStringLiteral("false"))
            + QStringLiteral(" customStatusId:") + DomainApi::orNull(customStatusId)
            + QStringLiteral(" isOffline:")
            + (isOffline ? (*isOffline ? QStringLiteral("true") : QStringLiteral("false"))
                         : QStringLiteral("null")),
        [this, projectId, sip, isOnline, customStatusId, isOffline]() -> QCoro::Task<bool> {
            Json params = Json::object();
            params["projectId"] = toStdString(projectId);
            params["sip"] = toStdString(sip);
            // The sense is inverted here: isOnline true goes out as vytOffline false. isOffline
            // below is a separate value from its own parameter and is not derived from isOnline.
            params["vytOffline"] = !isOnline;
            // An unset optional is sent as an explicit null, not left out, so the service gets
            // both keys in each report and can tell an isOffline of false from one that was not
            // given.
            params["customStatusId"] = customStatusId ? Json(*customStatusId) : Json();
            params["isOffline"] = isOffline ? Json(*isOffline) : Json();
            // One post per attempt: whether a report without an answer goes out again is the
            // status controller's choice, made with the agent's newer choices in view; the
            // network layer repeating it by itself multiplied every attempt.
            const ApiResponse response
                = co_await m_scope(apiClient().rpcOnce(QStringLiteral("catchVytSipStatus"),
                    ApiEndpoints::resolve(appConfig.stage().qevBackendApi()), params));
            // (an answer without a result has none that is a flag)
            const auto result = response.data.find("result");
            // The end test must come first, as the iterator may only be dereferenced when the key
            // exists. A result of false passes: it is an answer for the caller, not a failure.
            if (result == response.data.end() || !result->is_boolean())
                throw JsonReadError(QStringLiteral("catchVytSipStatus"), QStringLiteral("result"),
                    QStringLiteral("is not a flag"));
            co_return result->get<bool>();
        });
}

QCoro::Task<std::optional<Json>> VYTAPIDataProvider::getActualSipStatus(qint64 projectId, QString sip)
{
    return operation(QStringLiteral("getActualSipStatus"),
        QStringLiteral("getActualSipStatus: projectId:") + QString::number(projectId)
            + QStringLiteral(" sip:") + sip,
        [this, projectId, sip]() -> QCoro::Task<std::optional<Json>> {
            Json params = Json::object();
            // A number here, unlike the text that setVytSipStatus sends under the same key.
            params["projectId"] = projectId;
            params["sip"] = toStdString(sip);
            const ApiResponse response
                = co_await m_scope(apiClient().rpc(QStringLiteral("getActualSipStatus"),
                    ApiEndpoints::resolve(appConfig.stage().qevBackendApi()), params));
            // A missing result throws here, while a null, a list or a plain value falls through to
            // nullopt.
            const Json &result = response.data.at("result");
            // The object is copied into the returned optional, because result only refers into
            // response, which ends with this coroutine.
            if (result.is_object())
                co_return result;
            co_return std::nullopt;
        });
}

} // namespace qv
