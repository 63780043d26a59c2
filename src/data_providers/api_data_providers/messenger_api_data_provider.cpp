#include "data_providers/api_data_providers/messenger_api_data_provider.h"

#include "api/api_endpoints.h"
#include "app/app_config.h"
#include "app/app_logs.h"
#include "data_providers/api_data_providers/domain_api_support.h"

#include <algorithm>
#include <stdexcept>

namespace qv {

namespace {

using OptText = MessengerAPIDataProvider::OptText;

Json textOrNull(const OptText &text)
{
    return text ? Json(toStdString(*text)) : Json(nullptr);
}

QString vesk()
{
    return ApiEndpoints::resolve(appConfig.stage().vesk());
}

QString backend()
{
    return ApiEndpoints::resolve(appConfig.stage().qevBackendApi());
}

/// The answer's "result"; an answer without one is an unexpected answer.
const Json &resultOf(const ApiResponse &response)
{
    return response.data.at("result");
}

/// A yes/no result: a JSON boolean, returned unchanged.
bool readYesNo(const Json &result, const char *operation)
{
    if (!result.is_boolean())
        throw JsonReadError(
            QString::fromLatin1(operation), QStringLiteral("result"), QStringLiteral("is not a boolean"));
    return result.get<bool>();
}

/// A text member of an object result ("url", "dialogId").
QString readTextMember(const Json &result, const char *operation, const char *key)
{
    if (result.is_null())
        throw std::runtime_error(std::string(operation) + ": the result is missing");
    const JsonReader reader(result, QString::fromLatin1(operation));
    return reader.requireString(key);
}

const QStringList &smsProviderNames()
{
    static const QStringList names { QStringLiteral("telnyx"), QStringLiteral("peoplefone"),
        QStringLiteral("didww"), QStringLiteral("turbosms") };
    return names;
}

} // namespace

DialogTransferError::DialogTransferError(std::optional<QString> message)
    : std::runtime_error(message ? message->toStdString() : std::string("null"))
    , m_message(std::move(message))
{ }

MessengerAPIDataProvider::MessengerAPIDataProvider(std::unique_ptr<ApiClient> client, QObject *parent)
    : APIDataProvider(std::move(client), parent)
{ }

QList<MessengerDialog> MessengerAPIDataProvider::readOpenedDialogs(const Json &result)
{
    if (!result.is_array())
        throw JsonReadError(QStringLiteral("getOpenedDialogsByManager"), QStringLiteral("result"),
            QStringLiteral("is not a list"));
    QList<MessengerDialog> dialogs = DomainApi::readEach<MessengerDialog>(
        result, QStringLiteral("getOpenedDialogsByManager"), &MessengerDialog::fromJson);
    std::reverse(dialogs.begin(), dialogs.end());
    return dialogs;
}

DialogTemplateResponse MessengerAPIDataProvider::readTemplates(const Json &result)
{
    if (result.is_null() || ((result.is_object() || result.is_array()) && result.empty()))
        return DialogTemplateResponse::empty();
    // A non-empty list is not a template set: the reader refuses anything but an object.
    return DialogTemplateResponse::fromJson(result);
}

QString MessengerAPIDataProvider::readExternalClientId(const Json &result)
{
    if (result.is_object()) {
        const Json &id
            = JsonReader(result, QStringLiteral("getExternalClientIdByDialogId")).value("externalClientId");
        if (id.is_string() || id.is_number())
            return DomainApi::textForm(id);
        if (!id.is_null())
            throw JsonReadError(QStringLiteral("getExternalClientIdByDialogId"),
                QStringLiteral("externalClientId"), QStringLiteral("is neither a text nor a number"));
    } else if (result.is_string() || result.is_number()) {
        // A bare id sent as the whole result.
        return DomainApi::textForm(result);
    }
    // Null, an object without an id, a list or a flag name no client.
    throw std::runtime_error("ExternalClientId not found");
}

QList<SMSMessengerIntegration> MessengerAPIDataProvider::readSmsIntegrations(const Json &result)
{
    if (!result.is_array())
        throw JsonReadError(QStringLiteral("getActiveIntegrations"), QStringLiteral("result"),
            QStringLiteral("is not a list"));
    QList<SMSMessengerIntegration> integrations;
    for (const Json &item : result) {
        try {
            const JsonReader reader(item, QStringLiteral("SMSMessengerIntegration"));
            const QString name = reader.requireString("integrationName");
            if (!smsProviderNames().contains(name)) // messenger integrations, any case variant
                continue;
            if (!reader.requireBool("isEnabled"))
                continue;
            integrations.append(SMSMessengerIntegration::fromJson(item));
        } catch (const std::exception &error) {
            DomainApi::logSkipped(QStringLiteral("getActiveSMSIntegrations"), error);
        }
    }
    return integrations;
}

QCoro::Task<QList<MessengerDialog>> MessengerAPIDataProvider::getOpenedDialogsByManager(OptText managerId)
{
    log.d(this, QStringLiteral("getOpenedDialogsByManager: managerId:") + DomainApi::orNull(managerId));
    try {
        Json params = Json::object();
        params["managerId"] = textOrNull(managerId);
        const ApiResponse response
            = co_await apiClient().rpc(QStringLiteral("getOpenedDialogsByManager"), vesk(), params);
        co_return readOpenedDialogs(resultOf(response));
    } catch (...) {
        fail(QStringLiteral("getOpenedDialogsByManager"), std::current_exception());
    }
}

QCoro::Task<qint64> MessengerAPIDataProvider::getDialogsWithoutManager(OptText managerId)
{
    log.d(this, QStringLiteral("getDialogsWithoutManager: managerId:") + DomainApi::orNull(managerId));
    try {
        Json params = Json::object();
        params["managerId"] = textOrNull(managerId);
        const ApiResponse response
            = co_await apiClient().rpc(QStringLiteral("getDialogsWithOutManager"), vesk(), params);
        const Json &result = resultOf(response);
        if (!result.is_number_integer())
            throw JsonReadError(QStringLiteral("getDialogsWithoutManager"), QStringLiteral("result"),
                QStringLiteral("is not a whole number"));
        co_return result.get<qint64>();
    } catch (...) {
        fail(QStringLiteral("getDialogsWithoutManager"), std::current_exception());
    }
}

QCoro::Task<DialogTemplateResponse> MessengerAPIDataProvider::getTemplates(
    qint64 projectId, qint64 employeeId, QList<qint64> departmentId)
{
    Json departments = Json::array();
    for (const qint64 id : departmentId)
        departments.push_back(id);
    log.d(this,
        QStringLiteral("getTemplates: projectId:") + QString::number(projectId)
            + QStringLiteral(" employeeId:") + QString::number(employeeId) + QStringLiteral(" departmentId:")
            + toQString(departments.dump()));
    try {
        Json params = Json::object();
        params["projectId"] = projectId;
        params["employeeId"] = employeeId;
        params["departmentId"] = departments;
        params["autoresponse"] = false;
        params["activeOnly"] = true;
        const ApiResponse response
            = co_await apiClient().rpc(QStringLiteral("getProjectTemplates"), vesk(), params);
        co_return readTemplates(resultOf(response));
    } catch (...) {
        fail(QStringLiteral("getTemplates"), std::current_exception());
    }
}

QCoro::Task<bool> MessengerAPIDataProvider::requestContactDetails(OptText managerId, QString dialogId)
{
    log.d(this,
        QStringLiteral("requestContactDetails: managerId:") + DomainApi::orNull(managerId)
            + QStringLiteral(" dialogId:") + dialogId);
    try {
        Json params = Json::object();
        params["managerId"] = textOrNull(managerId);
        params["dialogId"] = toStdString(dialogId);
        const ApiResponse response
            = co_await apiClient().rpc(QStringLiteral("requestNeedIntroduce"), vesk(), params);
        co_return readYesNo(resultOf(response), "requestContactDetails");
    } catch (...) {
        fail(QStringLiteral("requestContactDetails"), std::current_exception());
    }
}

QCoro::Task<OptText> MessengerAPIDataProvider::fillUpMessengerData(OptText fio, OptText userName,
    OptText phone, OptText messengerName, qint64 projectId, qint64 staffId, OptText clientId)
{
    using DomainApi::orNull;
    log.d(this,
        QStringLiteral("fillUpMessengerData: fio:") + orNull(fio) + QStringLiteral(" userName:")
            + orNull(userName) + QStringLiteral(" phone:") + orNull(phone) + QStringLiteral(" messengerName:")
            + orNull(messengerName) + QStringLiteral(" projectId:") + QString::number(projectId)
            + QStringLiteral(" staffId:") + QString::number(staffId) + QStringLiteral(" clientId:")
            + orNull(clientId));
    try {
        Json params = Json::object();
        params["fio"] = textOrNull(fio);
        params["userName"] = textOrNull(userName);
        params["phone"] = textOrNull(phone);
        params["type"] = "messenger";
        params["projectId"] = projectId;
        params["messengerName"] = textOrNull(messengerName);
        params["staffId"] = staffId;
        params["clientId"] = textOrNull(clientId);
        const ApiResponse response
            = co_await apiClient().rpc(QStringLiteral("fillUpMessengerData"), backend(), params);
        const Json &result = resultOf(response);
        if (result.is_null())
            co_return std::nullopt;
        if (!result.is_string())
            throw JsonReadError(QStringLiteral("fillUpMessengerData"), QStringLiteral("result"),
                QStringLiteral("is not a text"));
        co_return toQString(result.get<std::string>());
    } catch (...) {
        fail(QStringLiteral("fillUpMessengerData"), std::current_exception());
    }
}

QCoro::Task<bool> MessengerAPIDataProvider::requestPhoneNumber(
    OptText managerId, QString dialogId, QString text)
{
    log.d(this,
        QStringLiteral("requestPhoneNumber: managerId:") + DomainApi::orNull(managerId)
            + QStringLiteral(" dialogId:") + dialogId + QStringLiteral(" message:") + text);
    try {
        Json params = Json::object();
        params["managerId"] = textOrNull(managerId);
        params["dialogId"] = toStdString(dialogId);
        params["text"] = toStdString(text);
        const ApiResponse response
            = co_await apiClient().rpc(QStringLiteral("requestPhoneNumber"), vesk(), params);
        co_return readYesNo(resultOf(response), "requestPhoneNumber");
    } catch (...) {
        fail(QStringLiteral("requestPhoneNumber"), std::current_exception());
    }
}

QCoro::Task<QString> MessengerAPIDataProvider::getMediaUploadUrl(OptText managerId, QString dialogId)
{
    log.d(this, QStringLiteral("getMediaUploadUrl"));
    try {
        Json params = Json::object();
        params["managerId"] = textOrNull(managerId);
        params["dialogId"] = toStdString(dialogId);
        const ApiResponse response
            = co_await apiClient().rpc(QStringLiteral("getMediaUploadUrl"), vesk(), params);
        co_return readTextMember(resultOf(response), "getMediaUploadUrl", "url");
    } catch (...) {
        fail(QStringLiteral("getMediaUploadUrl"), std::current_exception());
    }
}

QCoro::Task<bool> MessengerAPIDataProvider::sendMessage(
    OptText managerId, QString dialogId, QString msg, OptText dialogSessionId)
{
    log.d(this,
        QStringLiteral("sendMessage: managerId:") + DomainApi::orNull(managerId)
            + QStringLiteral(" dialogId:") + dialogId + QStringLiteral(" message:") + msg
            + QStringLiteral(" dialogSessionId:") + DomainApi::orNull(dialogSessionId));
    try {
        Json params = Json::object();
        params["managerId"] = textOrNull(managerId);
        params["dialogId"] = toStdString(dialogId);
        params["msg"] = toStdString(msg);
        params["dialogSessionId"] = textOrNull(dialogSessionId);
        const ApiResponse response = co_await apiClient().rpc(QStringLiteral("sendMessage"), vesk(), params);
        co_return readYesNo(resultOf(response), "sendMessage");
    } catch (...) {
        fail(QStringLiteral("sendMessage"), std::current_exception());
    }
}

QCoro::Task<MessengerDialogChat> MessengerAPIDataProvider::getMessages(QString dialogId, OptText messageId)
{
    log.d(this,
        QStringLiteral("getMessages dialogId: ") + dialogId + QStringLiteral(", messageId: ")
            + DomainApi::orNull(messageId));
    try {
        Json params = Json::object();
        params["dialogId"] = toStdString(dialogId);
        params["messageId"] = textOrNull(messageId);
        params["limit"] = 25;
        const ApiResponse response
            = co_await apiClient().rpc(QStringLiteral("getClientHistoryMessages"), vesk(), params);
        const Json &result = resultOf(response);
        if (!result.is_object())
            throw JsonReadError(
                QStringLiteral("getMessages"), QStringLiteral("result"), QStringLiteral("is not an object"));
        co_return MessengerDialogChat::fromJson(result, dialogId);
    } catch (...) {
        fail(QStringLiteral("getMessages"), std::current_exception());
    }
}

QCoro::Task<QString> MessengerAPIDataProvider::getExternalClientIdByDialogId(QString dialogId)
{
    log.d(this, QStringLiteral("getExternalClientIdByDialogId: dialogId:") + dialogId);
    try {
        Json params = Json::object();
        params["dialogId"] = toStdString(dialogId);
        const ApiResponse response
            = co_await apiClient().rpc(QStringLiteral("getExternalClientIdByDialogId"), vesk(), params);
        co_return readExternalClientId(resultOf(response));
    } catch (...) {
        fail(QStringLiteral("getExternalClientIdByDialogId"), std::current_exception());
    }
}

QCoro::Task<bool> MessengerAPIDataProvider::initiateNewDialogByManager(
    QString externalClientId, OptText managerId, QString text)
{
    log.d(this,
        QStringLiteral("initiateNewDialogByManager: managerId:") + DomainApi::orNull(managerId)
            + QStringLiteral(" externalClientId:") + externalClientId + QStringLiteral(" text:") + text);
    try {
        Json params = Json::object();
        params["managerId"] = textOrNull(managerId);
        params["externalClientId"] = toStdString(externalClientId);
        params["text"] = toStdString(text);
        const ApiResponse response
            = co_await apiClient().rpc(QStringLiteral("initiateNewDialogByManager"), vesk(), params);
        const Json &result = resultOf(response);
        co_return result.is_boolean() && result.get<bool>();
    } catch (...) {
        fail(QStringLiteral("initiateNewDialogByManager"), std::current_exception());
    }
}

QCoro::Task<bool> MessengerAPIDataProvider::closeDialog(OptText managerId, QString dialogId)
{
    log.d(this,
        QStringLiteral("closeDialog: managerId:") + DomainApi::orNull(managerId)
            + QStringLiteral(" dialogId:") + dialogId);
    try {
        Json params = Json::object();
        params["managerId"] = textOrNull(managerId);
        params["dialogId"] = toStdString(dialogId);
        const ApiResponse response = co_await apiClient().rpc(QStringLiteral("closeDialog"), vesk(), params);
        co_return readYesNo(resultOf(response), "closeDialog");
    } catch (...) {
        fail(QStringLiteral("closeDialog"), std::current_exception());
    }
}

QCoro::Task<bool> MessengerAPIDataProvider::transferDialog(
    QString dialogId, OptText fromManagerId, QString message, qint64 projectId, QString toManagerId)
{
    log.d(this,
        QStringLiteral("transferDialog: fromManagerId:") + DomainApi::orNull(fromManagerId)
            + QStringLiteral(" dialogId:") + dialogId + QStringLiteral(" toManagerId:") + toManagerId
            + QStringLiteral(" message:") + message + QStringLiteral(" projectId:")
            + QString::number(projectId));
    std::optional<QString> failureMessage;
    try {
        Json params = Json::object();
        params["projectId"] = projectId;
        params["dialogId"] = toStdString(dialogId);
        params["fromManagerId"] = textOrNull(fromManagerId);
        params["toManagerId"] = toStdString(toManagerId);
        params["message"] = toStdString(message);
        const ApiResponse response
            = co_await apiClient().rpc(QStringLiteral("transferDialog"), vesk(), params);
        co_return readYesNo(resultOf(response), "transferDialog");
    } catch (...) {
        // Logged and mapped like every other failure, then handed on as a plain error
        // that carries the mapped message.
        try {
            fail(QStringLiteral("transferDialog"), std::current_exception());
        } catch (const ApiException &mapped) {
            failureMessage = mapped.message();
        }
    }
    throw DialogTransferError(failureMessage);
}

QCoro::Task<QString> MessengerAPIDataProvider::assignFreeDialogToManager(OptText managerId)
{
    log.d(this, QStringLiteral("assignFreeDialogToManager: managerId:") + DomainApi::orNull(managerId));
    try {
        Json params = Json::object();
        params["managerId"] = textOrNull(managerId);
        const ApiResponse response
            = co_await apiClient().rpc(QStringLiteral("assignFreeDialogToManager"), vesk(), params);
        co_return readTextMember(resultOf(response), "assignFreeDialogToManager", "dialogId");
    } catch (...) {
        fail(QStringLiteral("assignFreeDialogToManager"), std::current_exception());
    }
}

QCoro::Task<QString> MessengerAPIDataProvider::initiateSmsDialog(
    qint64 projectId, OptText managerId, QString from, QString to, QString text, QString transport)
{
    log.d(this,
        QStringLiteral("initiateSmsDialog: id:") + QString::number(projectId) + QStringLiteral(" veskId:")
            + DomainApi::orNull(managerId) + QStringLiteral(" from:") + from + QStringLiteral(" to:") + to
            + QStringLiteral(" text:") + text + QStringLiteral(" transport:") + transport);
    try {
        Json params = Json::object();
        params["projectId"] = projectId;
        params["managerId"] = textOrNull(managerId);
        params["from"] = toStdString(from);
        params["to"] = toStdString(to);
        params["text"] = toStdString(text);
        params["transport"] = toStdString(transport);
        const ApiResponse response
            = co_await apiClient().rpc(QStringLiteral("initiateNewSmsDialogByManager"), vesk(), params);
        co_return readTextMember(resultOf(response), "initiateSmsDialog", "dialogId");
    } catch (...) {
        fail(QStringLiteral("initiateSmsDialog"), std::current_exception());
    }
}

QCoro::Task<QList<SMSMessengerNumber>> MessengerAPIDataProvider::getNumbersForSms(
    qint64 projectId, OptText managerId)
{
    log.d(this,
        QStringLiteral("getNumbersForSms: id:") + QString::number(projectId) + QStringLiteral(" veskId:")
            + DomainApi::orNull(managerId));
    try {
        Json params = Json::object();
        params["projectId"] = projectId;
        params["managerId"] = textOrNull(managerId);
        const ApiResponse response
            = co_await apiClient().rpc(QStringLiteral("getNumbersForSms"), backend(), params);
        const Json &result = resultOf(response);
        if (!result.is_array())
            throw JsonReadError(QStringLiteral("getNumbersForSms"), QStringLiteral("result"),
                QStringLiteral("is not a list"));
        co_return DomainApi::readEach<SMSMessengerNumber>(
            result, QStringLiteral("getNumbersForSms"), &SMSMessengerNumber::fromJson);
    } catch (...) {
        fail(QStringLiteral("getNumbersForSms"), std::current_exception());
    }
}

QCoro::Task<QList<SMSMessengerIntegration>> MessengerAPIDataProvider::getActiveSMSIntegrations(
    qint64 projectId)
{
    log.d(this, QStringLiteral("getActiveSMSIntegrations: id:") + QString::number(projectId));
    try {
        Json params = Json::object();
        params["projectId"] = projectId;
        const ApiResponse response
            = co_await apiClient().rpc(QStringLiteral("getActiveIntegrations"), vesk(), params);
        co_return readSmsIntegrations(resultOf(response));
    } catch (...) {
        fail(QStringLiteral("getActiveSMSIntegrations"), std::current_exception());
    }
}

} // namespace qv
