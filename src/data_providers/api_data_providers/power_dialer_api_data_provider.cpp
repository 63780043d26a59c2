/*
 * Fetches the agent's campaign row from the power dialer's REST service and acknowledges how the
 * call to a row ended. Both requests run inside operation(), take their base address from the
 * current stage and put the user's headers on the client just before they send. Both call
 * raiseIfError before they look at the body.
 */
#include "data_providers/api_data_providers/power_dialer_api_data_provider.h"

#include "api/api_endpoints.h"
#include "app/app_config.h"
#include "data_providers/api_data_providers/domain_api_support.h"
#include "services/helpers/transformer_helper.h"

namespace qv {

PowerDialerAPIDataProvider::PowerDialerAPIDataProvider(std::unique_ptr<ApiClient> client, QObject *parent)
    : APIDataProvider(std::move(client), parent)
{ }

void PowerDialerAPIDataProvider::setProjectHeaders(const User &user)
{
    // The headers are set on the client, not passed with a request, so a method has to call this
    // before it sends, with the user that request is for.
    apiClient().setHeaders({ { QStringLiteral("x-project-id"), QString::number(user.id()) },
        { QStringLiteral("auth-key"), user.kongAuthKey() } });
}

PowerDialer PowerDialerAPIDataProvider::readRow(const Json &answer)
{
    // A missing row is a missing member (UnexpectedError); a value of the wrong kind is
    // a read failure (UnableToProcess).
    const Json &row = answer.at("campaignRow");
    const JsonReader rowReader(row, QStringLiteral("campaignRow"));
    const qint64 id = rowReader.requireInt("id");
    const std::optional<QString> phone = rowReader.optNullableString("phone_number");
    // isLastNumber sits beside campaignRow, not inside it, so it needs a reader over the whole
    // answer.
    const JsonReader answerReader(answer, QStringLiteral("PowerDialer"));
    const bool isLast = answerReader.requireBool("isLastNumber");
    // A row without a fio gives an empty string, while a phone without a value goes to
    // clearedPhoneNumber as an empty optional.
    const QString fio = rowReader.optNullableString("fio").value_or(QString());
    return PowerDialer(id, TransformerHelper::clearedPhoneNumber(phone), isLast, fio);
}

QCoro::Task<PowerDialer> PowerDialerAPIDataProvider::getPowerDialerData(User user)
{
    // This function is not a coroutine itself: its parameters are gone once it has returned the
    // task, so the lambda captures them by value.
    return operation(QStringLiteral("getPowerDialerData"), QStringLiteral("getPowerDialerData"),
        [this, user]() -> QCoro::Task<PowerDialer> {
            // The path carries the staff id while x-project-id carries user.id(): staff 42 gives a
            // path ending in /campaign-rows/staffs/42.
            const QString url = ApiEndpoints::resolve(appConfig.stage().powerDialer())
                + QStringLiteral("/campaign-rows/staffs/")
                + DomainApi::encodeComponent(QString::number(user.staffId()));
            setProjectHeaders(user);
            const ApiResponse response = co_await m_scope(apiClient().get(url));
            response.raiseIfError();
            co_return readRow(response.data);
        });
}

QCoro::Task<bool> PowerDialerAPIDataProvider::postCallCompletionStatus(
    qint64 campaignRowId, PowerDialerCallCompletionStatus status, User user)
{
    return operation(QStringLiteral("postCallCompletionStatus"),
        QStringLiteral("postCallCompletionStatus: campaignRowId: ") + QString::number(campaignRowId)
            + QStringLiteral(", status: ") + enumName(status),
        [this, campaignRowId, status, user]() -> QCoro::Task<bool> {
            // The row and the status travel in the path and the body is an empty object: row 7
            // gives /campaign-rows/7/ack/ followed by the status name.
            const QString url = ApiEndpoints::resolve(appConfig.stage().powerDialer())
                + QStringLiteral("/campaign-rows/") + QString::number(campaignRowId) + QStringLiteral("/ack/")
                + enumName(status);
            setProjectHeaders(user);
            const ApiResponse response = co_await m_scope(apiClient().postOnce(url, Json::object()));
            response.raiseIfError();
            const Json &answer = response.data;
            // The order of the tests matters: a const [] needs an existing key and get<bool>
            // throws on another type. A missing success, or the text "true", therefore gives
            // false, not an exception.
            co_return answer.is_object() && answer.contains("success") && answer["success"].is_boolean()
                && answer["success"].get<bool>();
        });
}

} // namespace qv
