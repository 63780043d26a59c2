// The omnichannel messenger (messenger back end) and its two calls on the application
// back end: dialogues, history pages, templates, transfers, SMS numbers and integrations.
// The messages customers write (the control route scripts/run prints a command for) and the
// agent sends are kept, and their news goes out on the messenger channel as the hosted
// service sends it: each message (the agent's own echoed with its dialogSessionId) and a
// dialogue taken from the queue.
#include "demo_data_messenger.h"
#include "service.h"

#include <QDateTime>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace ls {

namespace {

// Answers the messenger's JSON-RPC methods, plus two on the application back end; the methods that
// need state share one MessengerStore with the upload hook and the customer route. Handlers check
// parameters through text, integer, manager and dialog, which throw RpcError, so later steps can
// rely on the values. What an agent sends goes into the store first and then, through sendNews,
// out on the chat channel after the answer; a customer's message is sent before its answer.
// Several methods check their input and give a fixed answer without touching the store.
const QString kVesk = QStringLiteral("/vesk/jsonrpc");
const QString kBackend = QStringLiteral("/backend/jsonrpc");

// Checks presence and type but not content, so an empty string passes. Handlers that drop the
// result call it for the check alone.
std::string text(const Json &params, const char *key)
{
    if (!params.contains(key) || !params[key].is_string())
        throw RpcError(-32602, std::string("Invalid params: ") + key);
    return params[key].get<std::string>();
}

// Takes JSON integers only; 5.0 and "5" are refused.
long long integer(const Json &params, const char *key)
{
    if (!params.contains(key) || !params[key].is_number_integer())
        throw RpcError(-32602, std::string("Invalid params: ") + key);
    return params[key].get<long long>();
}

/// The manager must be a known one of the demo project.
std::string manager(const Json &params, const char *key = "managerId")
{
    // A missing or non-string id ends in -32602 inside text, an unknown one in -32004. The key
    // lets transferDialog check both of its managers.
    std::string id = text(params, key);
    if (id != demo::kManagerId && id != demo::kOtherManagerId)
        throw RpcError(-32004, "Manager not found");
    return id;
}

std::string dialog(const demo::MessengerStore &store, const Json &params)
{
    std::string id = text(params, "dialogId");
    if (!store.isDialog(id))
        throw RpcError(-32005, "Dialog not found");
    return id;
}

/// The page of `limit` messages before `messageId` (the newest page when it is null), newest first.
Json historyPage(
    const demo::MessengerStore &store, const std::string &dialogId, const Json &messageId, long long limit)
{
    // The list runs from oldest to newest. With 50 messages and limit 20 a null messageId gives
    // end 50 and begin 30; asking before index 30 gives 10 to 29, and before index 10 gives 0 to 9
    // with isLastMessages true.
    const Json &all = store.history(dialogId);
    long long end = (long long)all.size();
    if (!messageId.is_null()) {
        if (!messageId.is_string())
            throw RpcError(-32602, "Invalid params: messageId");
        // Stays -1 when the id is not in this dialogue. A found index becomes the exclusive end,
        // so the named message is not sent twice.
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
    // The counter is signed because it goes down to -1 when begin is 0.
    for (long long i = end - 1; i >= begin; --i)
        messages.push_back(all[std::size_t(i)]);
    Json result = Json::object();
    result["messages"] = std::move(messages);
    const Json head = store.head(dialogId);
    for (const auto &item : head.items())
        result[item.key()] = item.value();
    // Set after the head fields are copied in, so a field of the same name there cannot replace
    // it. An empty dialogue counts as the last page too.
    result["isLastMessages"] = begin == 0;
    return result;
}

// Accepts an optional leading plus and at least five digits: "12345" passes, "+1234" does not.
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

// Upload addresses point back to the host name the client used, so it stays on the host it already
// reaches; without a Host header the loopback address stands in.
std::string originOf(const HttpRequest &request)
{
    const QByteArray host = request.header("host");
    return "https://" + (host.isEmpty() ? std::string("127.0.0.1") : host.toStdString());
}

/// News on the messenger channel, sent once the answer that caused it has gone out (the hosted
/// service answers the call first).
void sendNews(Service &service, Json frame)
{
    // A zero timer runs when control is back in the event loop. Naming service as context drops
    // the call if the service is destroyed first, and the frame is moved into the lambda because
    // the parameter is gone by then.
    QTimer::singleShot(0, &service, [&service, frame = std::move(frame)] {
        service.sendToChannel(QStringLiteral("chat"), {}, QByteArray::fromStdString(frame.dump()));
    });
}

// lastMessage is a list holding this one message. Agent messages pass 0 for unreadCount, customer
// messages the count from unreadOf.
Json messageFrame(
    const demo::MessengerStore &store, const std::string &dialogId, const Json &message, int unreadCount)
{
    return Json { { "event", "message_from_vesk" },
        { "text",
            { { "dialog_id", dialogId }, { "client", store.clientName(dialogId) },
                { "lastMessage", Json::array({ message }) }, { "unread_count", unreadCount } } } };
}

// Counts from the view of kManagerId; a dialogue not open with that manager, such as a queued one,
// gives 0.
int unreadOf(const demo::MessengerStore &store, const std::string &dialogId)
{
    for (const Json &dialog : store.openedDialogs(demo::kManagerId)) {
        if (dialog["id"] == dialogId)
            return dialog["unreadCount"].get<int>();
    }
    return 0;
}

void registerCustomerMessageRoute(Service &service, const std::shared_ptr<demo::MessengerStore> &store)
{
    // {"text": "...", "dialogId": optional ("d-1001")}: a customer writes into a dialogue.
    service.addRestRoute(
        "POST", QStringLiteral("/control/customer-message"),
        [&service, store](const HttpRequest &request) {
            try {
                const Json body
                    = request.body.isEmpty() ? Json::object() : Json::parse(request.body.toStdString());
                const std::string text = body.value("text", std::string());
                if (QString::fromStdString(text).trimmed().isEmpty())
                    return HttpResponse::json(Json { { "error", "text: a message is needed" } }, 400);
                const std::string dialogId = body.value("dialogId", std::string(demo::kLongDialogId));
                const Json message = store->addCustomerMessage(dialogId, text);
                if (message.is_null())
                    return HttpResponse::json(Json { { "error", "dialogId: no such dialogue" } }, 404);
                const Json frame = messageFrame(*store, dialogId, message, unreadOf(*store, dialogId));
                // Sent at once rather than through sendNews, because the answer reports the number
                // sendToChannel returns.
                const int sent = service.sendToChannel(
                    QStringLiteral("chat"), {}, QByteArray::fromStdString(frame.dump()));
                return HttpResponse::json(Json {
                    { "sent", sent }, { "dialogId", dialogId }, { "messageId", message["message_id"] } });
            } catch (const std::exception &e) {
                return HttpResponse::json(Json { { "error", e.what() } }, 400);
            }
        },
        false);
}

} // namespace

void registerMessengerArea(Service &service)
{
    // The handlers hold this one store, so a reset works on it in place rather than making a new
    // one.
    auto store = std::make_shared<demo::MessengerStore>();
    service.addResetHook([store] { store->reset(); });
    registerCustomerMessageRoute(service, store);
    // An attachment uploaded to a dialogue's address is the agent's message there: kept in the
    // history and told on the channel like a text.
    service.addUploadHook([&service, store](const Service::UploadedMedia &upload) {
        // Drops parameters and case: "Image/PNG; name=x" becomes "image/png" and gives kind image.
        // An empty type ends as kind file with application/octet-stream.
        const QString mime
            = QString::fromStdString(upload.contentType).section(u';', 0, 0).trimmed().toLower();
        const std::string kind = mime.startsWith(u"image/") ? "image"
            : mime.startsWith(u"audio/")                    ? "audio"
            : mime.startsWith(u"video/")                    ? "video"
                                                            : "file";
        Json media { { "id", upload.mediaId },
            { "file_name", QUrl::toPercentEncoding(QString::fromStdString(upload.fileName)).toStdString() },
            { "file_type", kind },
            { "mime_type", mime.isEmpty() ? "application/octet-stream" : mime.toStdString() },
            { "size", upload.size }, { "status", 1 }, { "thumbnail", kind == "image" } };
        // The upload route does not check the dialogue id; a null from the store means nothing was
        // kept, so no news goes out.
        const Json kept = store->addManagerMedia(upload.dialogId, std::move(media));
        if (!kept.is_null())
            sendNews(service, messageFrame(*store, upload.dialogId, kept, 0));
    });
    auto method = [&service](const QString &name, Service::RpcHandler handler) {
        service.addRpcMethod(kVesk, name, std::move(handler));
    };
    // The ls:: is needed: inside its own initializer the plain name means this lambda, not the
    // function.
    const auto dialog = [store](const Json &params) { return ls::dialog(*store, params); };
    method(QStringLiteral("getOpenedDialogsByManager"),
        [store](const Json &params, const HttpRequest &) { return store->openedDialogs(manager(params)); });
    method(QStringLiteral("getDialogsWithOutManager"), [store](const Json &params, const HttpRequest &) {
        manager(params);
        return Json(store->queueCount());
    });
    method(QStringLiteral("getProjectTemplates"), [](const Json &params, const HttpRequest &) {
        integer(params, "projectId");
        integer(params, "employeeId");
        if (!params.contains("departmentId") || !params["departmentId"].is_array())
            throw RpcError(-32602, "Invalid params: departmentId");
        // The defaults are the refused values, so both flags must be sent: autoresponse false and
        // activeOnly true.
        if (params.value("autoresponse", true) != false || params.value("activeOnly", false) != true)
            throw RpcError(-32602, "Invalid params: autoresponse, activeOnly");
        return demo::templates();
    });
    method(QStringLiteral("requestNeedIntroduce"), [dialog](const Json &params, const HttpRequest &) {
        // The two checks are the whole work; the store is left as it is.
        manager(params);
        dialog(params);
        return Json(true);
    });
    method(QStringLiteral("requestPhoneNumber"), [dialog](const Json &params, const HttpRequest &) {
        manager(params);
        dialog(params);
        text(params, "text");
        return Json(true);
    });
    method(QStringLiteral("getMediaUploadUrl"), [dialog](const Json &params, const HttpRequest &request) {
        manager(params);
        const std::string id = dialog(params);
        // A fresh id per call becomes the media id when the file arrives, since the storage takes
        // it from the address's last segment. Nothing is reserved here.
        const std::string upload = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        return Json { { "url", originOf(request) + "/storage/upload/" + id + "/" + upload } };
    });
    method(QStringLiteral("sendMessage"), [&service, store, dialog](const Json &params, const HttpRequest &) {
        manager(params);
        const std::string id = dialog(params);
        const std::string message = text(params, "msg");
        if (message.empty())
            throw RpcError(-32602, "Invalid params: msg");
        // Optional: a missing, null or non-string value becomes an empty session.
        const std::string session = params.value("dialogSessionId", Json(nullptr)).is_string()
            ? params["dialogSessionId"].get<std::string>()
            : std::string();
        const Json kept = store->addManagerMessage(id, message, session);
        // The agent's own message comes back on the channel, named by the page that sent it.
        sendNews(service, messageFrame(*store, id, kept, 0));
        return Json(true);
    });
    method(
        QStringLiteral("getClientHistoryMessages"), [store, dialog](const Json &params, const HttpRequest &) {
            const std::string id = dialog(params);
            const long long limit = integer(params, "limit");
            if (limit < 1 || limit > 100)
                throw RpcError(-32602, "Invalid params: limit");
            const Json messageId = params.value("messageId", Json(nullptr));
            // Built before markRead, so the head fields show the dialogue as it was before this
            // reading. A page asked for by messageId leaves the unread state alone.
            Json page = historyPage(*store, id, messageId, limit);
            // Reading the newest messages reads the dialogue.
            if (messageId.is_null())
                store->markRead(id);
            return page;
        });
    method(
        QStringLiteral("getExternalClientIdByDialogId"), [dialog](const Json &params, const HttpRequest &) {
            // The prefix makes the id recognisable to initiateNewDialogByManager: "d-1001" becomes
            // "ext-d-1001".
            return Json { { "externalClientId", "ext-" + dialog(params) } };
        });
    method(QStringLiteral("initiateNewDialogByManager"), [](const Json &params, const HttpRequest &) {
        manager(params);
        const std::string client = text(params, "externalClientId");
        text(params, "text");
        // rfind from position 0 is a test for the start of the string; what follows the prefix is
        // not looked up.
        if (client.rfind("ext-", 0) != 0)
            throw RpcError(-32007, "Client not found");
        return Json(true);
    });
    method(QStringLiteral("closeDialog"), [store, dialog](const Json &params, const HttpRequest &) {
        const std::string managerId = manager(params);
        const std::string id = dialog(params);
        // A dialogue that is not open with this manager is left alone and the answer is still
        // true, so a repeated close gets the same reply.
        if (store->isOpenWith(id, managerId))
            store->release(id);
        return Json(true);
    });
    method(QStringLiteral("transferDialog"), [store, dialog](const Json &params, const HttpRequest &) {
        integer(params, "projectId");
        const std::string id = dialog(params);
        const std::string from = manager(params, "fromManagerId");
        const std::string to = manager(params, "toManagerId");
        text(params, "message");
        if (from == to)
            throw RpcError(-32008, "The dialogue already belongs to this manager");
        // Both ids are checked above, but the dialogue moves only if fromManagerId holds it;
        // otherwise the call changes nothing and still returns true.
        if (store->isOpenWith(id, from))
            store->release(id, to);
        return Json(true);
    });
    method(QStringLiteral("assignFreeDialogToManager"),
        [&service, store](const Json &params, const HttpRequest &) {
            const std::string managerId = manager(params);
            // An empty queue gives no id, and the throw keeps the news of a taken dialogue from
            // going out.
            const std::optional<std::string> id = store->assignFromQueue(managerId);
            if (!id)
                throw RpcError(-32009, "There are no dialogues in the queue");
            sendNews(service,
                Json { { "event", "dialog_taken_vesk" },
                    { "text", { { "dialog_id", *id }, { "manager_id", managerId } } } });
            return Json { { "dialogId", *id } };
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
        // Counts UTF-8 bytes, not characters: 1600 bytes pass, which is 800 letters of two bytes
        // each.
        if (message.size() > 1600)
            throw RpcError(-32011, "Text too long");
        // Number and transport must match in the same entry; a known number with another entry's
        // transport is refused. The comparison is by text, plus sign included.
        bool known = false;
        for (const auto &number : demo::smsNumbers())
            known = known || (number["n_alias"] == from && number["integration"] == transport);
        if (!known)
            throw RpcError(-32012, "This number does not exist or does not support sms");
        // Derived from the recipient alone, so the same number gives the same id; the store gets
        // no dialogue.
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
            // Each key must be present, though null is accepted; the values are checked and not
            // kept.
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
