// The omnichannel messenger (messenger back end) and its two calls on the application
// back end: dialogues, history pages, templates, transfers, SMS numbers and integrations.
#include "demo_data_messenger.h"
#include "service.h"

#include <QUuid>

namespace ls {

namespace {

const QString kVesk = QStringLiteral("/vesk/jsonrpc");
const QString kBackend = QStringLiteral("/backend/jsonrpc");

std::string text(const Json &params, const char *key)
{
    if (!params.contains(key) || !params[key].is_string())
        throw RpcError(-32602, std::string("Invalid params: ") + key);
    return params[key].get<std::string>();
}

long long integer(const Json &params, const char *key)
{
    if (!params.contains(key) || !params[key].is_number_integer())
        throw RpcError(-32602, std::string("Invalid params: ") + key);
    return params[key].get<long long>();
}

/// The manager must be a known one of the demo project.
std::string manager(const Json &params, const char *key = "managerId")
{
    const std::string id = text(params, key);
    if (id != demo::kManagerId && id != demo::kOtherManagerId)
        throw RpcError(-32004, "Manager not found");
    return id;
}

std::string dialog(const Json &params)
{
    const std::string id = text(params, "dialogId");
    if (!demo::isDialog(id))
        throw RpcError(-32005, "Dialog not found");
    return id;
}

/// The page of `limit` messages before `messageId` (the newest page when it is null), newest first.
Json historyPage(const std::string &dialogId, const Json &messageId, long long limit)
{
    const Json all = demo::dialogHistory(dialogId);
    long long end = (long long)all.size();
    if (!messageId.is_null()) {
        if (!messageId.is_string())
            throw RpcError(-32602, "Invalid params: messageId");
        end = -1;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i]["message_id"] == messageId)
                end = (long long)i;
        }
        if (end < 0)
            throw RpcError(-32006, "Message not found");
    }
    const long long begin = std::max(0LL, end - limit);
    // Newest first, as the service answers: the page's first message is the newest one.
    Json messages = Json::array();
    for (long long i = end - 1; i >= begin; --i)
        messages.push_back(all[std::size_t(i)]);
    Json result = Json::object();
    result["messages"] = std::move(messages);
    const Json head = demo::dialogHead(dialogId);
    for (const auto &item : head.items())
        result[item.key()] = item.value();
    result["isLastMessages"] = begin == 0;
    return result;
}

bool isDigits(const std::string &number)
{
    std::size_t start = !number.empty() && number[0] == '+' ? 1 : 0;
    if (number.size() < start + 5)
        return false;
    for (std::size_t i = start; i < number.size(); ++i) {
        if (number[i] < '0' || number[i] > '9')
            return false;
    }
    return true;
}

std::string originOf(const HttpRequest &request)
{
    const QByteArray host = request.header("host");
    return "https://" + (host.isEmpty() ? std::string("127.0.0.1") : host.toStdString());
}

} // namespace

void registerMessengerArea(Service &service)
{
    auto method = [&service](const QString &name, Service::RpcHandler handler) {
        service.addRpcMethod(kVesk, name, std::move(handler));
    };
    method(QStringLiteral("getOpenedDialogsByManager"), [](const Json &params, const HttpRequest &) {
        return manager(params) == demo::kManagerId ? demo::openedDialogs() : Json::array();
    });
    method(QStringLiteral("getDialogsWithOutManager"), [](const Json &params, const HttpRequest &) {
        manager(params);
        return Json(3);
    });
    method(QStringLiteral("getProjectTemplates"), [](const Json &params, const HttpRequest &) {
        integer(params, "projectId");
        integer(params, "employeeId");
        if (!params.contains("departmentId") || !params["departmentId"].is_array())
            throw RpcError(-32602, "Invalid params: departmentId");
        if (params.value("autoresponse", true) != false || params.value("activeOnly", false) != true)
            throw RpcError(-32602, "Invalid params: autoresponse, activeOnly");
        return demo::templates();
    });
    method(QStringLiteral("requestNeedIntroduce"), [](const Json &params, const HttpRequest &) {
        manager(params);
        dialog(params);
        return Json(true);
    });
    method(QStringLiteral("requestPhoneNumber"), [](const Json &params, const HttpRequest &) {
        manager(params);
        dialog(params);
        text(params, "text");
        return Json(true);
    });
    method(QStringLiteral("getMediaUploadUrl"), [](const Json &params, const HttpRequest &request) {
        manager(params);
        const std::string id = dialog(params);
        const std::string upload = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        return Json { { "url", originOf(request) + "/storage/upload/" + id + "/" + upload } };
    });
    method(QStringLiteral("sendMessage"), [](const Json &params, const HttpRequest &) {
        manager(params);
        dialog(params);
        if (text(params, "msg").empty())
            throw RpcError(-32602, "Invalid params: msg");
        return Json(true);
    });
    method(QStringLiteral("getClientHistoryMessages"), [](const Json &params, const HttpRequest &) {
        const std::string id = dialog(params);
        const long long limit = integer(params, "limit");
        if (limit < 1 || limit > 100)
            throw RpcError(-32602, "Invalid params: limit");
        return historyPage(id, params.value("messageId", Json(nullptr)), limit);
    });
    method(QStringLiteral("getExternalClientIdByDialogId"), [](const Json &params, const HttpRequest &) {
        return Json { { "externalClientId", "ext-" + dialog(params) } };
    });
    method(QStringLiteral("initiateNewDialogByManager"), [](const Json &params, const HttpRequest &) {
        manager(params);
        const std::string client = text(params, "externalClientId");
        text(params, "text");
        if (client.rfind("ext-", 0) != 0)
            throw RpcError(-32007, "Client not found");
        return Json(true);
    });
    method(QStringLiteral("closeDialog"), [](const Json &params, const HttpRequest &) {
        manager(params);
        dialog(params);
        return Json(true);
    });
    method(QStringLiteral("transferDialog"), [](const Json &params, const HttpRequest &) {
        integer(params, "projectId");
        dialog(params);
        const std::string from = manager(params, "fromManagerId");
        const std::string to = manager(params, "toManagerId");
        text(params, "message");
        if (from == to)
            throw RpcError(-32008, "The dialogue already belongs to this manager");
        return Json(true);
    });
    method(QStringLiteral("assignFreeDialogToManager"), [](const Json &params, const HttpRequest &) {
        manager(params);
        return Json { { "dialogId", "d-1005" } };
    });
    method(QStringLiteral("initiateNewSmsDialogByManager"), [](const Json &params, const HttpRequest &) {
        integer(params, "projectId");
        manager(params);
        const std::string from = text(params, "from");
        const std::string to = text(params, "to");
        const std::string message = text(params, "text");
        const std::string transport = text(params, "transport");
        if (!isDigits(from))
            throw RpcError(-32010, "Invalid from");
        if (!isDigits(to))
            throw RpcError(-32010, "Invalid to");
        if (message.size() > 1600)
            throw RpcError(-32011, "Text too long");
        bool known = false;
        for (const auto &number : demo::smsNumbers())
            known = known || (number["n_alias"] == from && number["integration"] == transport);
        if (!known)
            throw RpcError(-32012, "This number does not exist or does not support sms");
        return Json { { "dialogId", "sms-" + to } };
    });
    method(QStringLiteral("getActiveIntegrations"), [](const Json &params, const HttpRequest &) {
        integer(params, "projectId");
        return demo::integrations();
    });

    service.addRpcMethod(
        kBackend, QStringLiteral("fillUpMessengerData"), [](const Json &params, const HttpRequest &) {
            if (params.value("type", std::string()) != "messenger")
                throw RpcError(-32602, "Invalid params: type");
            integer(params, "projectId");
            integer(params, "staffId");
            for (const char *key : { "fio", "userName", "phone", "messengerName", "clientId" }) {
                if (!params.contains(key) || !(params[key].is_string() || params[key].is_null()))
                    throw RpcError(-32602, std::string("Invalid params: ") + key);
            }
            return Json("Client data saved");
        });
    service.addRpcMethod(
        kBackend, QStringLiteral("getNumbersForSms"), [](const Json &params, const HttpRequest &) {
            integer(params, "projectId");
            manager(params);
            return demo::smsNumbers();
        });
}

} // namespace ls
