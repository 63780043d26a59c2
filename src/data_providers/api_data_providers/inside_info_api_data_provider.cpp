/*
 * Asks two services about a caller and turns each answer into a record. The CRM lookup goes
 * through the client's JSON-RPC call, while the analytics lookup builds its own JSON-RPC envelope
 * and posts it, so it also has to sort out transport errors and the answer's "error" member
 * itself. In both, a result that is not an object fails the call instead of giving a half-filled
 * record.
 */
#include "data_providers/api_data_providers/inside_info_api_data_provider.h"

#include "api/api_endpoints.h"
#include "app/app_config.h"
#include "data_providers/api_data_providers/domain_api_support.h"
#include "services/helpers/check_helper.h"
#include "services/helpers/transformer_helper.h"

namespace qv {

InsideInfoAPIDataProvider::InsideInfoAPIDataProvider(std::unique_ptr<ApiClient> client, QObject *parent)
    : APIDataProvider(std::move(client), parent)
{ }

QCoro::Task<CRMCallData> InsideInfoAPIDataProvider::getCallerDataFromCRM(
    QString projectId, QString number, QString leadId, QString externalId)
{
    // The caller's number is personal data: only its end goes into the log.
    return operation(QStringLiteral("getCallerDataFromCRM"),
        QStringLiteral("getCallerDataFromCRM: id:") + projectId + QStringLiteral(" number:")
            + DomainApi::maskPersonal(number) + QStringLiteral(" leadId:") + leadId
            + QStringLiteral(" externalId:") + externalId,
        [this, projectId, number, leadId, externalId]() -> QCoro::Task<CRMCallData> {
            // A caller given by name is sent as it stands, since cleaning it as a phone number
            // would not leave the name intact.
            const QString cleaned
                = checkIsName(number) ? number : TransformerHelper::clearedPhoneNumber(number);
            const bool knownById = !leadId.isEmpty() || !externalId.isEmpty();
            Json params = Json::object();
            params["projectId"] = toStdString(projectId);
            // Json() is a JSON null. With leadId "17" the request carries a null callerId and
            // "17"; with both ids empty it carries the cleaned number or name.
            params["callerId"] = knownById ? Json() : Json(toStdString(cleaned));
            params["leadId"] = toStdString(leadId);
            params["contactId"] = toStdString(externalId);
            const ApiResponse response
                = co_await m_scope(apiClient().rpc(QStringLiteral("getCallerDataFromCRM"),
                    ApiEndpoints::resolve(appConfig.stage().platformIntegration()), params));
            // at() throws when the answer has no "result", so a missing member fails the call just
            // as a wrong type does below.
            const Json &result = response.data.at("result");
            if (!result.is_object())
                throw JsonReadError(QStringLiteral("getCallerDataFromCRM"), QStringLiteral("result"),
                    QStringLiteral("is not an object"));
            co_return CRMCallData::fromJson(result);
        });
}

QCoro::Task<InsideInfo> InsideInfoAPIDataProvider::getQEVInsideInfoData(
    QString projectId, QString clientId, QString periodInDays, QString allSessionsLimit, QString apikey)
{
    return operation(QStringLiteral("getQEVInsideInfoData"),
        QStringLiteral("getQEVInsideInfoData: id:") + projectId + QStringLiteral(" clientId:") + clientId
            + QStringLiteral(" periodInDays:") + periodInDays + QStringLiteral(" allSessionsLimit:")
            + allSessionsLimit,
        [this, projectId, clientId, periodInDays, allSessionsLimit, apikey]() -> QCoro::Task<InsideInfo> {
            Json params = Json::object();
            params["projectId"] = toStdString(projectId);
            params["clientId"] = toStdString(clientId);
            params["periodInDays"] = toStdString(periodInDays);
            params["allSessionsLimit"] = toStdString(allSessionsLimit);
            params["allSessionsOffset"] = 0;
            // The call's own parameters sit one level down, under "params"; the outer object holds
            // what JSON-RPC 2.0 asks for around them.
            Json envelope = Json::object();
            envelope["id"] = "999";
            envelope["jsonrpc"] = "2.0";
            envelope["method"] = "getQevOstrelData";
            envelope["params"] = params;
            apiClient().setHeaders({ { QStringLiteral("apikey"), apikey } });
            const ApiResponse response = co_await m_scope(
                apiClient().post(ApiEndpoints::resolve(appConfig.stage().analyticsApi()), envelope));
            // Transport errors are raised first, so the code below deals with a body that came
            // with a successful reply.
            response.raiseIfError();
            const Json &answer = response.data;
            // The contains() test must come first: operator[] on a const JSON object requires the
            // key to exist. An "error" that is present but null counts as no error.
            if (answer.contains("error") && !answer["error"].is_null()) {
                const Json &error = answer["error"];
                // A numeric 32404 ends in a record made from an empty object. The same code sent
                // as the text "32404" is not a number and goes on to the throw below.
                if (error.is_object() && error.contains("code") && error["code"].is_number()
                    && error["code"] == 32404)
                    co_return InsideInfo::fromJson(Json::object(), projectId, clientId, {});
                // A missing or non-text message falls back to a fixed text, so reading the error
                // cannot itself fail with a type error.
                const bool hasMessage
                    = error.is_object() && error.contains("message") && error["message"].is_string();
                throw ErrorResponse(hasMessage ? toQString(error["message"].get<std::string>())
                                               : QStringLiteral("Unknown error"));
            }
            const Json &result = answer.at("result");
            if (!result.is_object())
                throw JsonReadError(QStringLiteral("getQevOstrelData"), QStringLiteral("result"),
                    QStringLiteral("is not an object"));
            co_return InsideInfo::fromJson(result, projectId, clientId, appConfig.stage().reports());
        });
}

} // namespace qv
