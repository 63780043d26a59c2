/*
 * Fetches two call lists in different ways and reads both with DomainApi::readEach.
 * getMissedCallList sends an RPC with the key in a header and takes the list from the answer's
 * result; getMyCallList issues a GET on the address built by myCallsUrl and expects the list as
 * the whole body. Both convert periodInDays through decimal() before anything is sent, so a
 * malformed number throws without a request.
 */
#include "data_providers/api_data_providers/call_history_data_provider.h"

#include "api/api_endpoints.h"
#include "app/app_config.h"
#include "data_providers/api_data_providers/domain_api_support.h"
#include "services/helpers/transformer_helper.h"

#include <stdexcept>

namespace qv {

namespace {

// Accepts base-10 whole numbers that fit an int, with blanks around them and with a minus sign: "
// 30 " gives 30. An empty text, "3.5" or a number out of range throws, and what names the argument
// in the message.
int decimal(const QString &text, const char *what)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw std::invalid_argument(std::string(what) + " is not a whole number");
    return value;
}

// Goes into the address without encoding, so a field added here must consist of characters that
// are valid in a query.
const QString kMyCallFields = QStringLiteral(
    "client_id,calldate,caller,dst,disposition,billsec,call_type,client_name,qvrta_contact_id");

} // namespace

CallHistoryDataProvider::CallHistoryDataProvider(std::unique_ptr<ApiClient> client, QObject *parent)
    : APIDataProvider(std::move(client), parent)
{ }

QCoro::Task<QList<MissedCall>> CallHistoryDataProvider::getMissedCallList(
    QString periodInDays, QString callsLimit, qint64 projectId, qint64 userId, QString apikey)
{
    return operation(QStringLiteral("getMissedCallList"),
        QStringLiteral("getMissedCallList: periodInDays:") + periodInDays + QStringLiteral(" callsLimit:")
            + callsLimit + QStringLiteral(" id:") + QString::number(projectId) + QStringLiteral(" userId:")
            + QString::number(userId),
        [this, periodInDays, callsLimit, projectId, userId, apikey]() -> QCoro::Task<QList<MissedCall>> {
            const int days = decimal(periodInDays, "periodInDays");
            const int limit = decimal(callsLimit, "callsLimit");
            // Set before the call, because the header is given to the client and not to the single
            // request.
            apiClient().setHeaders({ { QStringLiteral("apikey"), apikey } });
            const QList<qint64> range = TransformerHelper::getDateFromTo(days);
            Json params = Json::object();
            params["projectId"] = projectId;
            params["userId"] = userId;
            params["date"] = Json::array({ range.value(0), range.value(1) });
            params["orderBy"] = Json { { "column", "calldate" }, { "direction", "DESC" } };
            params["limit"] = Json::array({ 0, limit });
            const ApiResponse response
                = co_await m_scope(apiClient().rpc(QStringLiteral("getDataForMissedCallsForQEV"),
                    ApiEndpoints::resolve(appConfig.stage().reportsApi()), params));
            const Json &result = response.data.at("result");
            if (!result.is_array())
                throw std::runtime_error("the missed-call answer is not a list");
            // readEach keeps the answer's order, so newest first depends on the orderBy sent
            // above.
            co_return DomainApi::readEach<MissedCall>(
                result, QStringLiteral("getMissedCallList"), &MissedCall::fromJson);
        });
}

QString CallHistoryDataProvider::myCallsUrl(const QString &base, const QString &from,
    const QString &extensionNumber, const QString &authKey, const QString &callsLimit)
{
    using DomainApi::encodeComponent;
    // Encoding keeps an & or = inside a value from starting another parameter. The %20 in the
    // order part is already encoded; encoding it again would give %2520. Extension "101" gives
    // "&filters=employee_number=101".
    return base + QStringLiteral("/calls/list?from=") + encodeComponent(from)
        + QStringLiteral("&filters=employee_number=") + encodeComponent(extensionNumber)
        + QStringLiteral("&auth-key=") + encodeComponent(authKey) + QStringLiteral("&fields=") + kMyCallFields
        + QStringLiteral("&limit=") + encodeComponent(callsLimit) + QStringLiteral("&order=calldate%20desc");
}

QCoro::Task<QList<MyCall>> CallHistoryDataProvider::getMyCallList(
    QString periodInDays, QString callsLimit, QString extensionNumber, QString authKey)
{
    return operation(QStringLiteral("getMyCallList"),
        QStringLiteral("getMyCallList: periodInDays:") + periodInDays + QStringLiteral(" callsLimit:")
            + callsLimit + QStringLiteral(" extensionNumber:") + extensionNumber,
        [this, periodInDays, callsLimit, extensionNumber, authKey]() -> QCoro::Task<QList<MyCall>> {
            const int days = decimal(periodInDays, "periodInDays");
            const QString from = getDateFrom(days);
            // The key travels in the query because the service expects it there; the client
            // masks it in its log lines.
            const QString url = myCallsUrl(
                ApiEndpoints::resolve(appConfig.stage().api()), from, extensionNumber, authKey, callsLimit);
            const ApiResponse response = co_await m_scope(apiClient().get(url));
            response.raiseIfError();
            const Json &answer = response.data;
            // An error can also arrive as an object in the body. Its message is used when it is
            // text; an error that is a plain string, or has no such message, becomes "Unknown
            // error".
            if (answer.is_object() && answer.contains("error")) {
                const Json &error = answer["error"];
                throw ErrorResponse(
                    error.is_object() && error.contains("message") && error["message"].is_string()
                        ? toQString(error["message"].get<std::string>())
                        : QStringLiteral("Unknown error"));
            }
            // An object without "error" ends here too; readEach would turn it into an empty list
            // and hide the wrong answer.
            if (!answer.is_array())
                throw std::runtime_error("the own-call answer is not a list");
            co_return DomainApi::readEach<MyCall>(answer, QStringLiteral("getMyCallList"), &MyCall::fromJson);
        });
}

} // namespace qv
