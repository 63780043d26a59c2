/*
 * Carries the messenger's operations to the service: listing, reading, opening, answering,
 * transferring and closing dialogues, plus SMS numbers and integrations. Each method builds its
 * parameters in a coroutine run through operation(), awaits the client through m_scope, and checks
 * the form of "result" before returning a typed value. Calls that act on a dialogue or on client
 * data use rpcOnce, and those that fetch use rpc or rpcText. The two large answers, the opened
 * dialogues and the message history, are first read on a worker thread and fall back to the
 * general decoding when they are not of the plain form.
 */
#include "data_providers/api_data_providers/messenger_api_data_provider.h"

#include "api/api_endpoints.h"
#include "api/api_json_parser.h"
#include "app/app_config.h"
#include "app/app_logs.h"
#include "data_providers/api_data_providers/domain_api_support.h"
#include "data_providers/api_data_providers/opened_dialogs_reader.h"
#include "services/helpers/off_thread.h"

#include <algorithm>
#include <stdexcept>

namespace qv {

namespace {

using OptText = MessengerAPIDataProvider::OptText;

// The address is resolved anew for each request instead of being kept, so a request follows the
// stage that is configured when it is built.
QString vesk()
{
    return ApiEndpoints::resolve(appConfig.stage().vesk());
}

// fillUpMessengerData and getNumbersForSms go to this address; the other calls here use vesk().
QString backend()
{
    return ApiEndpoints::resolve(appConfig.stage().qevBackendApi());
}

/// The answer's "result"; an answer without one is an unexpected answer.
const Json &resultOf(const ApiResponse &response)
{
    // The reference points into the response, so callers keep the response in a named local for as
    // long as they read the result. A "result" that is present but null is returned as such, and
    // each caller decides what null means.
    return response.data.at("result");
}

/// A yes/no result: a JSON boolean, returned unchanged.
bool readYesNo(const Json &result, const char *operation)
{
    // Nothing is converted: 1, "true" and null all throw, so a false from here is the service's
    // own no and not an answer that was misunderstood.
    if (!result.is_boolean())
        throw JsonReadError(
            QString::fromLatin1(operation), QStringLiteral("result"), QStringLiteral("is not a boolean"));
    return result.get<bool>();
}

/// A text member of an object result ("url", "dialogId").
QString readTextMember(const Json &result, const char *operation, const char *key)
{
    // Null gets its own message, such as "initiateSmsDialog: the result is missing", before the
    // reader looks for the key. The operation name is passed in so that the error names the call
    // that failed.
    if (result.is_null())
        throw std::runtime_error(std::string(operation) + ": the result is missing");
    const JsonReader reader(result, QString::fromLatin1(operation));
    return reader.requireString(key);
}

/// A failed transfer reaches its caller as a plain error carrying the mapped message.
QCoro::Task<bool> asTransferError(QCoro::Task<bool> transfer)
{
    // Both handlers only note what they caught, and the one throw below builds the new error from
    // it. An exception of any other type passes through unchanged.
    std::optional<QString> failureMessage;
    bool unknown = false;
    try {
        co_return co_await std::move(transfer);
    } catch (const DeliveryUnknown &mapped) {
        // This handler stands before the ApiException one so that an uncertain delivery keeps its
        // mark. The caller needs it to tell a transfer that failed from one that may have gone
        // through.
        failureMessage = mapped.message();
        unknown = true;
    } catch (const ApiException &mapped) {
        failureMessage = mapped.message();
    }
    throw DialogTransferError(failureMessage, unknown);
}

/// A history answer of the plain form (an object whose "result" is an object, no "error")
/// made into the chat; nothing for any other form or for text that is not JSON. A result
/// that cannot be read throws as the general reading does.
std::optional<MessengerDialogChat> readPlainChatAnswer(const QByteArray &text, const QString &dialogId)
{
    Json answer;
    // The try covers the parsing alone. Text that is not JSON gives nothing and leads to the
    // general decoding, while an exception from fromJson at the end leaves this function and fails
    // the call.
    try {
        answer = ApiJsonParser::parse(text);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (!answer.is_object())
        return std::nullopt;
    const auto error = answer.find("error");
    // "error": null counts as no error, so an answer that carries both members with a null error
    // is still of the plain form.
    if (error != answer.end() && !error->is_null())
        return std::nullopt;
    const auto result = answer.find("result");
    // A null or list result is left to the general reading, which reports it with its proper
    // error.
    if (result == answer.end() || !result->is_object())
        return std::nullopt;
    return MessengerDialogChat::fromJson(*result, dialogId);
}

// Shared by both ways of reading the list, so the same warning appears whether the worker thread
// or readOpenedDialogs cut it.
void logTooManyDialogs(std::size_t listed)
{
    log.w(QStringLiteral("getOpenedDialogsByManager"),
        QStringLiteral("the answer lists %1 dialogues; the newest %2 are read")
            .arg(listed)
            .arg(MessengerAPIDataProvider::mostOpenedDialogs));
}

const QStringList &smsProviderNames()
{
    // A function-local static is built once, on first use, and C++ makes that first use
    // thread-safe.
    static const QStringList names { QStringLiteral("telnyx"), QStringLiteral("peoplefone"),
        QStringLiteral("didww"), QStringLiteral("turbosms") };
    return names;
}

} // namespace

// The base class is initialised first, so it reads the message before m_message takes it over.
// Without a message what() says "null", while m_message stays empty, which keeps a missing message
// apart from an empty one.
DialogTransferError::DialogTransferError(std::optional<QString> message, bool deliveryUnknown)
    : std::runtime_error(message ? message->toStdString() : std::string("null"))
    , m_message(std::move(message))
    , m_deliveryUnknown(deliveryUnknown)
{ }

MessengerAPIDataProvider::MessengerAPIDataProvider(std::unique_ptr<ApiClient> client, QObject *parent)
    : APIDataProvider(std::move(client), parent)
{ }

// Reads a list whose newest dialogue comes last and returns it newest first. This is the general
// way, used when the fast reading in getOpenedDialogsByManager gives nothing.
QList<MessengerDialog> MessengerAPIDataProvider::readOpenedDialogs(const Json &result)
{
    if (!result.is_array())
        throw JsonReadError(QStringLiteral("getOpenedDialogsByManager"), QStringLiteral("result"),
            QStringLiteral("is not a list"));
    // The sizes are unsigned, so the comparison must guard the subtraction. With three entries
    // over the limit, first is 3: entries 0 to 2 are the oldest and are passed over. At or below
    // the limit first is 0 and the list is read from its start.
    const std::size_t first = result.size() > mostOpenedDialogs ? result.size() - mostOpenedDialogs : 0;
    if (first > 0)
        logTooManyDialogs(result.size());
    QList<MessengerDialog> dialogs = DomainApi::readEach<MessengerDialog>(
        result, QStringLiteral("getOpenedDialogsByManager"), &MessengerDialog::fromJson, first);
    // Reversing comes after the cut, because the cut counts from the old end: [a, b, c] comes out
    // as [c, b, a].
    std::reverse(dialogs.begin(), dialogs.end());
    return dialogs;
}

DialogTemplateResponse MessengerAPIDataProvider::readTemplates(const Json &result)
{
    // Null, {} and [] all mean that there are no templates. Empty text is none of these and goes
    // on to fromJson.
    if (result.is_null() || ((result.is_object() || result.is_array()) && result.empty()))
        return DialogTemplateResponse::empty();
    // A non-empty list is not a template set: the reader refuses anything but an object.
    return DialogTemplateResponse::fromJson(result);
}

QString MessengerAPIDataProvider::readExternalClientId(const Json &result)
{
    if (result.is_object()) {
        const auto id = result.find("externalClientId");
        // An object with an id gives the text form of that id, so a number and a text are both
        // accepted: {"externalClientId": 42} gives 42 as text.
        if (id != result.end() && !id->is_null())
            return jsonTextForm(*id);
    }
    // Any other result that is there is taken whole, in its text form (a bare id, most often).
    if (!result.is_null())
        return jsonTextForm(result);
    // Reached when the result is null: there is no id to return, and an empty text would look like
    // one to the caller.
    throw std::runtime_error("ExternalClientId not found");
}

QList<SMSMessengerIntegration> MessengerAPIDataProvider::readSmsIntegrations(const Json &result)
{
    if (!result.is_array())
        throw JsonReadError(QStringLiteral("getActiveIntegrations"), QStringLiteral("result"),
            QStringLiteral("is not a list"));
    QList<SMSMessengerIntegration> integrations;
    for (const Json &item : result) {
        // Each entry has its own try, so one that lacks a name or a flag is logged and left out
        // while the rest of the list is still read.
        try {
            const JsonReader reader(item, QStringLiteral("SMSMessengerIntegration"));
            const QString name = reader.requireString("integrationName");
            // The comparison is case-sensitive: "telnyx" passes and "Telnyx" does not. Entries
            // turned away here or by the next check are left out without a log line, since nothing
            // is wrong with them.
            if (!smsProviderNames().contains(name)) // messenger integrations, any case variant
                continue;
            if (!reader.requireBool("isEnabled"))
                continue;
            // The full reading comes last, so a fault in the other fields of a disabled or non-SMS
            // entry is never reported.
            integrations.append(SMSMessengerIntegration::fromJson(item));
        } catch (const std::exception &error) {
            DomainApi::logSkipped(QStringLiteral("getActiveSMSIntegrations"), error);
        }
    }
    return integrations;
}

QCoro::Task<QList<MessengerDialog>> MessengerAPIDataProvider::getOpenedDialogsByManager(OptText managerId)
{
    // This method only starts the operation and returns its task, so its parameters are gone
    // before the answer arrives. The lambda therefore captures them by value, here and in the
    // methods below; references would dangle.
    return operation(QStringLiteral("getOpenedDialogsByManager"),
        QStringLiteral("getOpenedDialogsByManager: managerId:") + DomainApi::orNull(managerId),
        [this, managerId]() -> QCoro::Task<QList<MessengerDialog>> {
            Json params = Json::object();
            params["managerId"] = optionalText(managerId);
            ApiResponse answer = co_await m_scope(
                apiClient().rpcText(QStringLiteral("getOpenedDialogsByManager"), vesk(), params));
            // Thousands of dialogues: read on a worker thread, straight from the text.
            const QByteArray text = answer.textIsJson ? answer.text : QByteArray();
            // The function holds its own QByteArray, which shares the data without copying it. The
            // answer itself stays whole, because decodeRpc still needs it if the fast reading
            // gives nothing.
            std::function<std::optional<OpenedDialogsAnswer>()> read
                = [text] { return readOpenedDialogsAnswer(text, mostOpenedDialogs); };
            std::optional<OpenedDialogsAnswer> dialogs
                = co_await m_scope(offThread<std::optional<OpenedDialogsAnswer>>(std::move(read)));
            // The worker hands back the dialogues together with its counts, and the warnings are
            // written here, after the await, instead of inside the reading function.
            if (dialogs) {
                if (dialogs->listed > mostOpenedDialogs)
                    logTooManyDialogs(dialogs->listed);
                // Skipped entries are reported in one line with their number and the first reason,
                // so a list with thousands of bad entries does not flood the log.
                if (dialogs->skipped > 0)
                    DomainApi::logSkipped(QStringLiteral("getOpenedDialogsByManager"), dialogs->skipped,
                        dialogs->firstSkipReason);
                // A member of a local is not moved by co_return on its own, so without std::move
                // the whole list would be copied.
                co_return std::move(dialogs->dialogs);
            }
            // Anything but the plain list (an error above all) is read the general way.
            const ApiResponse response = apiClient().decodeRpc(std::move(answer));
            co_return readOpenedDialogs(resultOf(response));
        });
}

QCoro::Task<qint64> MessengerAPIDataProvider::getDialogsWithoutManager(OptText managerId)
{
    return operation(QStringLiteral("getDialogsWithoutManager"),
        QStringLiteral("getDialogsWithoutManager: managerId:") + DomainApi::orNull(managerId),
        [this, managerId]() -> QCoro::Task<qint64> {
            Json params = Json::object();
            params["managerId"] = optionalText(managerId);
            // The service spells this method "getDialogsWithOutManager", with a capital O, unlike
            // the name used for logs and errors. The spelling sent must stay as it is.
            const ApiResponse response = co_await m_scope(
                apiClient().rpc(QStringLiteral("getDialogsWithOutManager"), vesk(), params));
            const Json &result = resultOf(response);
            // A number written with a fraction, such as 3.0, is a floating-point value to the
            // parser and is refused here.
            if (!result.is_number_integer())
                throw JsonReadError(QStringLiteral("getDialogsWithoutManager"), QStringLiteral("result"),
                    QStringLiteral("is not a whole number"));
            const std::optional<qint64> count = wholeNumberOf(result);
            // Being an integer is not enough: 9223372036854775808 is one, yet it is one more than
            // a qint64 can hold. A value without a qint64 form is an error instead of a wrapped,
            // possibly negative count.
            if (!count)
                throw JsonReadError(QStringLiteral("getDialogsWithoutManager"), QStringLiteral("result"),
                    QStringLiteral("is out of range"));
            co_return *count;
        });
}

QCoro::Task<DialogTemplateResponse> MessengerAPIDataProvider::getTemplates(
    qint64 projectId, qint64 employeeId, QList<qint64> departmentId)
{
    // Built before the operation starts because it serves twice, as log text and as a parameter.
    // Ids 3 and 7 give [3,7], and no departments give an empty list, not null.
    Json departments = Json::array();
    for (const qint64 id : departmentId)
        departments.push_back(id);
    return operation(QStringLiteral("getTemplates"),
        QStringLiteral("getTemplates: projectId:") + QString::number(projectId)
            + QStringLiteral(" employeeId:") + QString::number(employeeId) + QStringLiteral(" departmentId:")
            + toQString(departments.dump()),
        [this, projectId, employeeId, departments]() -> QCoro::Task<DialogTemplateResponse> {
            Json params = Json::object();
            params["projectId"] = projectId;
            params["employeeId"] = employeeId;
            params["departmentId"] = departments;
            // These two are fixed for every caller: automatic replies are not asked for, and
            // inactive templates are left out by the service.
            params["autoresponse"] = false;
            params["activeOnly"] = true;
            const ApiResponse response
                = co_await m_scope(apiClient().rpc(QStringLiteral("getProjectTemplates"), vesk(), params));
            co_return readTemplates(resultOf(response));
        });
}

QCoro::Task<bool> MessengerAPIDataProvider::requestContactDetails(OptText managerId, QString dialogId)
{
    return operation(QStringLiteral("requestContactDetails"),
        QStringLiteral("requestContactDetails: managerId:") + DomainApi::orNull(managerId)
            + QStringLiteral(" dialogId:") + dialogId,
        [this, managerId, dialogId]() -> QCoro::Task<bool> {
            Json params = Json::object();
            params["managerId"] = optionalText(managerId);
            params["dialogId"] = toStdString(dialogId);
            // The service knows this action as "requestNeedIntroduce", while logs and read errors
            // use the name of the C++ method.
            const ApiResponse response = co_await m_scope(
                apiClient().rpcOnce(QStringLiteral("requestNeedIntroduce"), vesk(), params));
            co_return readYesNo(resultOf(response), "requestContactDetails");
        });
}

QCoro::Task<OptText> MessengerAPIDataProvider::fillUpMessengerData(OptText fio, OptText userName,
    OptText phone, OptText messengerName, qint64 projectId, qint64 staffId, OptText clientId)
{
    using DomainApi::orNull;
    return operation(QStringLiteral("fillUpMessengerData"),
        QStringLiteral("fillUpMessengerData: fio:") + orNull(fio) + QStringLiteral(" userName:")
            + orNull(userName) + QStringLiteral(" phone:") + orNull(phone) + QStringLiteral(" messengerName:")
            + orNull(messengerName) + QStringLiteral(" projectId:") + QString::number(projectId)
            + QStringLiteral(" staffId:") + QString::number(staffId) + QStringLiteral(" clientId:")
            + orNull(clientId),
        [this, fio, userName, phone, messengerName, projectId, staffId, clientId]() -> QCoro::Task<OptText> {
            Json params = Json::object();
            params["fio"] = optionalText(fio);
            params["userName"] = optionalText(userName);
            params["phone"] = optionalText(phone);
            // The type is fixed and is not the messenger's name, which travels separately in
            // "messengerName".
            params["type"] = "messenger";
            params["projectId"] = projectId;
            params["messengerName"] = optionalText(messengerName);
            params["staffId"] = staffId;
            params["clientId"] = optionalText(clientId);
            const ApiResponse response = co_await m_scope(
                apiClient().rpcOnce(QStringLiteral("fillUpMessengerData"), backend(), params));
            const Json &result = resultOf(response);
            // Null is a valid answer and comes back as an empty optional. An empty text comes back
            // as a text, so callers can tell the two apart.
            if (result.is_null())
                co_return std::nullopt;
            if (!result.is_string())
                throw JsonReadError(QStringLiteral("fillUpMessengerData"), QStringLiteral("result"),
                    QStringLiteral("is not a text"));
            co_return toQString(result.get<std::string>());
        });
}

QCoro::Task<bool> MessengerAPIDataProvider::requestPhoneNumber(
    OptText managerId, QString dialogId, QString text)
{
    return operation(QStringLiteral("requestPhoneNumber"),
        QStringLiteral("requestPhoneNumber: managerId:") + DomainApi::orNull(managerId)
            + QStringLiteral(" dialogId:") + dialogId + QStringLiteral(" message:") + text,
        [this, managerId, dialogId, text]() -> QCoro::Task<bool> {
            Json params = Json::object();
            params["managerId"] = optionalText(managerId);
            params["dialogId"] = toStdString(dialogId);
            params["text"] = toStdString(text);
            const ApiResponse response
                = co_await m_scope(apiClient().rpcOnce(QStringLiteral("requestPhoneNumber"), vesk(), params));
            // A false here is the service's answer and is returned as it is; a result that is not
            // a boolean throws.
            co_return readYesNo(resultOf(response), "requestPhoneNumber");
        });
}

QCoro::Task<QString> MessengerAPIDataProvider::getMediaUploadUrl(OptText managerId, QString dialogId)
{
    return operation(QStringLiteral("getMediaUploadUrl"), QStringLiteral("getMediaUploadUrl"),
        [this, managerId, dialogId]() -> QCoro::Task<QString> {
            Json params = Json::object();
            params["managerId"] = optionalText(managerId);
            params["dialogId"] = toStdString(dialogId);
            const ApiResponse response
                = co_await m_scope(apiClient().rpc(QStringLiteral("getMediaUploadUrl"), vesk(), params));
            // The result must be an object with a text under "url"; a bare address as the result
            // is not accepted.
            co_return readTextMember(resultOf(response), "getMediaUploadUrl", "url");
        });
}

QCoro::Task<bool> MessengerAPIDataProvider::sendMessage(
    OptText managerId, QString dialogId, QString msg, OptText dialogSessionId)
{
    return operation(QStringLiteral("sendMessage"),
        QStringLiteral("sendMessage: managerId:") + DomainApi::orNull(managerId)
            + QStringLiteral(" dialogId:") + dialogId + QStringLiteral(" message:") + msg
            + QStringLiteral(" dialogSessionId:") + DomainApi::orNull(dialogSessionId),
        [this, managerId, dialogId, msg, dialogSessionId]() -> QCoro::Task<bool> {
            Json params = Json::object();
            params["managerId"] = optionalText(managerId);
            params["dialogId"] = toStdString(dialogId);
            params["msg"] = toStdString(msg);
            params["dialogSessionId"] = optionalText(dialogSessionId);
            // Sent with rpcOnce like the other calls that act: a message delivered twice would be
            // seen twice by the client.
            const ApiResponse response
                = co_await m_scope(apiClient().rpcOnce(QStringLiteral("sendMessage"), vesk(), params));
            co_return readYesNo(resultOf(response), "sendMessage");
        });
}

QCoro::Task<MessengerDialogChat> MessengerAPIDataProvider::getMessages(QString dialogId, OptText messageId)
{
    return operation(QStringLiteral("getMessages"),
        QStringLiteral("getMessages dialogId: ") + dialogId + QStringLiteral(", messageId: ")
            + DomainApi::orNull(messageId),
        [this, dialogId, messageId]() -> QCoro::Task<MessengerDialogChat> {
            // A missing messageId still puts the key into the request, as optionalText supplies
            // the value for both cases.
            Json params = Json::object();
            params["dialogId"] = toStdString(dialogId);
            params["messageId"] = optionalText(messageId);
            // One call asks for at most 25 messages, so a longer history takes several calls.
            params["limit"] = 25;
            ApiResponse answer = co_await m_scope(
                apiClient().rpcText(QStringLiteral("getClientHistoryMessages"), vesk(), params));
            // A long history takes a while to parse and to make into messages: done on a worker
            // thread. A record that cannot be read fails the call there, as it would here.
            const QByteArray text = answer.textIsJson ? answer.text : QByteArray();
            // The text and the dialogue id are captured by value because the function runs on
            // another thread, and the answer is kept for the general decoding below.
            std::function<std::optional<MessengerDialogChat>()> read
                = [text, dialogId]() -> std::optional<MessengerDialogChat> {
                return readPlainChatAnswer(text, dialogId);
            };
            std::optional<MessengerDialogChat> chat
                = co_await m_scope(offThread<std::optional<MessengerDialogChat>>(std::move(read)));
            // A filled optional is the finished chat. An empty one means that the answer was not
            // of the plain form, not that the dialogue has no messages.
            if (chat)
                co_return std::move(*chat);
            // An error answer, or one that is not a JSON-RPC answer, is read the general way.
            const ApiResponse response = apiClient().decodeRpc(std::move(answer));
            const Json &result = resultOf(response);
            // The worker already turned down a result that is not an object, so such an answer
            // arrives here and gets an error that names the operation.
            if (!result.is_object())
                throw JsonReadError(QStringLiteral("getMessages"), QStringLiteral("result"),
                    QStringLiteral("is not an object"));
            co_return MessengerDialogChat::fromJson(result, dialogId);
        });
}

QCoro::Task<QString> MessengerAPIDataProvider::getExternalClientIdByDialogId(QString dialogId)
{
    return operation(QStringLiteral("getExternalClientIdByDialogId"),
        QStringLiteral("getExternalClientIdByDialogId: dialogId:") + dialogId,
        [this, dialogId]() -> QCoro::Task<QString> {
            Json params = Json::object();
            params["dialogId"] = toStdString(dialogId);
            const ApiResponse response = co_await m_scope(
                apiClient().rpc(QStringLiteral("getExternalClientIdByDialogId"), vesk(), params));
            // The form of the result is left to readExternalClientId, which takes an object with
            // the id as well as a bare id.
            co_return readExternalClientId(resultOf(response));
        });
}

QCoro::Task<bool> MessengerAPIDataProvider::initiateNewDialogByManager(
    QString externalClientId, OptText managerId, QString text)
{
    return operation(QStringLiteral("initiateNewDialogByManager"),
        QStringLiteral("initiateNewDialogByManager: managerId:") + DomainApi::orNull(managerId)
            + QStringLiteral(" externalClientId:") + externalClientId + QStringLiteral(" text:") + text,
        [this, externalClientId, managerId, text]() -> QCoro::Task<bool> {
            Json params = Json::object();
            params["managerId"] = optionalText(managerId);
            params["externalClientId"] = toStdString(externalClientId);
            params["text"] = toStdString(text);
            const ApiResponse response = co_await m_scope(
                apiClient().rpcOnce(QStringLiteral("initiateNewDialogByManager"), vesk(), params));
            const Json &result = resultOf(response);
            // Unlike the readYesNo calls, this one does not throw on another type: true gives
            // true, while false, null, 1 and an object all give false. A missing "result" still
            // throws in resultOf.
            co_return result.is_boolean() && result.get<bool>();
        });
}

QCoro::Task<bool> MessengerAPIDataProvider::closeDialog(OptText managerId, QString dialogId)
{
    return operation(QStringLiteral("closeDialog"),
        QStringLiteral("closeDialog: managerId:") + DomainApi::orNull(managerId)
            + QStringLiteral(" dialogId:") + dialogId,
        [this, managerId, dialogId]() -> QCoro::Task<bool> {
            Json params = Json::object();
            params["managerId"] = optionalText(managerId);
            params["dialogId"] = toStdString(dialogId);
            const ApiResponse response
                = co_await m_scope(apiClient().rpcOnce(QStringLiteral("closeDialog"), vesk(), params));
            // The caller gets true or false only from a JSON boolean, so an unclear answer cannot
            // pass for a closed dialogue.
            co_return readYesNo(resultOf(response), "closeDialog");
        });
}

QCoro::Task<bool> MessengerAPIDataProvider::transferDialog(
    QString dialogId, OptText fromManagerId, QString message, qint64 projectId, QString toManagerId)
{
    // The task is kept in a local instead of being returned, because its errors have to be
    // translated first. A QCoro task stores an exception until it is awaited, so a failure
    // surfaces inside asTransferError.
    QCoro::Task<bool> transfer = operation(QStringLiteral("transferDialog"),
        QStringLiteral("transferDialog: fromManagerId:") + DomainApi::orNull(fromManagerId)
            + QStringLiteral(" dialogId:") + dialogId + QStringLiteral(" toManagerId:") + toManagerId
            + QStringLiteral(" message:") + message + QStringLiteral(" projectId:")
            + QString::number(projectId),
        [this, dialogId, fromManagerId, message, projectId, toManagerId]() -> QCoro::Task<bool> {
            Json params = Json::object();
            params["projectId"] = projectId;
            params["dialogId"] = toStdString(dialogId);
            // The sender may be absent and goes through optionalText, while the receiver is a
            // plain text and must be given by the caller.
            params["fromManagerId"] = optionalText(fromManagerId);
            params["toManagerId"] = toStdString(toManagerId);
            params["message"] = toStdString(message);
            const ApiResponse response
                = co_await m_scope(apiClient().rpcOnce(QStringLiteral("transferDialog"), vesk(), params));
            co_return readYesNo(resultOf(response), "transferDialog");
        });
    // The task is moved in and becomes a parameter of the wrapping coroutine, which keeps it alive
    // until the transfer ends. Callers of this method therefore handle DialogTransferError where
    // other methods give them ApiException.
    return asTransferError(std::move(transfer));
}

QCoro::Task<QString> MessengerAPIDataProvider::assignFreeDialogToManager(OptText managerId)
{
    return operation(QStringLiteral("assignFreeDialogToManager"),
        QStringLiteral("assignFreeDialogToManager: managerId:") + DomainApi::orNull(managerId),
        [this, managerId]() -> QCoro::Task<QString> {
            Json params = Json::object();
            params["managerId"] = optionalText(managerId);
            const ApiResponse response = co_await m_scope(
                apiClient().rpcOnce(QStringLiteral("assignFreeDialogToManager"), vesk(), params));
            // The answer names the dialogue that was assigned. A null result throws, so the caller
            // never gets an empty id for it.
            co_return readTextMember(resultOf(response), "assignFreeDialogToManager", "dialogId");
        });
}

QCoro::Task<QString> MessengerAPIDataProvider::initiateSmsDialog(
    qint64 projectId, OptText managerId, QString from, QString to, QString text, QString transport)
{
    return operation(QStringLiteral("initiateSmsDialog"),
        QStringLiteral("initiateSmsDialog: id:") + QString::number(projectId) + QStringLiteral(" veskId:")
            + DomainApi::orNull(managerId) + QStringLiteral(" from:") + from + QStringLiteral(" to:") + to
            + QStringLiteral(" text:") + text + QStringLiteral(" transport:") + transport,
        [this, projectId, managerId, from, to, text, transport]() -> QCoro::Task<QString> {
            Json params = Json::object();
            params["projectId"] = projectId;
            params["managerId"] = optionalText(managerId);
            params["from"] = toStdString(from);
            params["to"] = toStdString(to);
            params["text"] = toStdString(text);
            params["transport"] = toStdString(transport);
            // The method name sent differs from the C++ name, which is the one seen in logs and
            // errors. The returned id lets the caller go straight to the dialogue.
            const ApiResponse response = co_await m_scope(
                apiClient().rpcOnce(QStringLiteral("initiateNewSmsDialogByManager"), vesk(), params));
            co_return readTextMember(resultOf(response), "initiateSmsDialog", "dialogId");
        });
}

QCoro::Task<QList<SMSMessengerNumber>> MessengerAPIDataProvider::getNumbersForSms(
    qint64 projectId, OptText managerId)
{
    return operation(QStringLiteral("getNumbersForSms"),
        QStringLiteral("getNumbersForSms: id:") + QString::number(projectId) + QStringLiteral(" veskId:")
            + DomainApi::orNull(managerId),
        [this, projectId, managerId]() -> QCoro::Task<QList<SMSMessengerNumber>> {
            Json params = Json::object();
            params["projectId"] = projectId;
            params["managerId"] = optionalText(managerId);
            const ApiResponse response
                = co_await m_scope(apiClient().rpc(QStringLiteral("getNumbersForSms"), backend(), params));
            const Json &result = resultOf(response);
            // The form is checked before the entries are read, so null or an object fails the call
            // instead of passing for a project without numbers.
            if (!result.is_array())
                throw JsonReadError(QStringLiteral("getNumbersForSms"), QStringLiteral("result"),
                    QStringLiteral("is not a list"));
            co_return DomainApi::readEach<SMSMessengerNumber>(
                result, QStringLiteral("getNumbersForSms"), &SMSMessengerNumber::fromJson);
        });
}

QCoro::Task<QList<SMSMessengerIntegration>> MessengerAPIDataProvider::getActiveSMSIntegrations(
    qint64 projectId)
{
    return operation(QStringLiteral("getActiveSMSIntegrations"),
        QStringLiteral("getActiveSMSIntegrations: id:") + QString::number(projectId),
        [this, projectId]() -> QCoro::Task<QList<SMSMessengerIntegration>> {
            Json params = Json::object();
            params["projectId"] = projectId;
            const ApiResponse response
                = co_await m_scope(apiClient().rpc(QStringLiteral("getActiveIntegrations"), vesk(), params));
            // The service returns integrations of every kind, and readSmsIntegrations keeps the
            // enabled SMS ones. An empty list can therefore also mean that the project has other
            // integrations only.
            co_return readSmsIntegrations(resultOf(response));
        });
}

} // namespace qv
