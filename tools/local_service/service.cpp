/*
 * Answers HTTP requests from tables of handlers that the areas fill in, and lets planned faults
 * replace, delay or lose those answers. A request is tried against the REST routes first, then
 * against the JSON-RPC endpoints, and ends in a 404 when neither takes it. On the way it may use
 * up a fault stored under the route's or the method's key. The same object holds the open
 * WebSocket connections, so that frames can be pushed to them or a connection closed or frozen on
 * demand. A reset clears the faults, the logs and the frozen connections, but keeps the handlers
 * and the other connections.
 */
#include "service.h"

#include <QTcpSocket>
#include <QWebSocket>

#include <algorithm>

namespace ls {

// Presence of a key matters, not its value: {"result": null} sets `result`, and the caller then
// gets a null result, while leaving the key out keeps the normal answer. A value of the wrong type
// throws out of here to the caller.
Fault Fault::fromJson(const Json &json)
{
    Fault fault;
    if (json.contains("httpStatus"))
        fault.httpStatus = json["httpStatus"].get<int>();
    if (json.contains("rpcError"))
        fault.rpcError = json["rpcError"];
    if (json.contains("result"))
        fault.result = json["result"];
    if (json.contains("rawBody"))
        fault.rawBody = QByteArray::fromStdString(json["rawBody"].get<std::string>());
    if (json.contains("contentType"))
        fault.contentType = QByteArray::fromStdString(json["contentType"].get<std::string>());
    fault.delayMs = json.value("delayMs", 0);
    fault.drop = json.value("drop", false);
    fault.dropAnswer = json.value("dropAnswer", false);
    // The delivery settings are read from the same flat object as the fault's own keys.
    fault.delivery = Delivery::fromJson(json);
    fault.times = json.value("times", -1);
    return fault;
}

Service::Service(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{ }

// Registering the same path and method again replaces the earlier handler.
void Service::addRpcMethod(const QString &path, const QString &method, RpcHandler handler)
{
    m_rpc[path][method] = std::move(handler);
}

// Routes are kept in the order of registration and the first match wins, so a longer prefix must
// be added before a shorter one that covers it.
void Service::addRestRoute(
    const QByteArray &method, const QString &pathPrefix, RestHandler handler, bool logged)
{
    m_routes.push_back(Route { method, pathPrefix, std::move(handler), logged });
}

void Service::reset()
{
    m_faults.clear();
    // Frozen connections are closed for good.
    for (auto &connection : m_channels) {
        // Blocked transport signals are the only mark of a frozen connection; there is no separate
        // flag.
        if (connection.transport && connection.transport->signalsBlocked()) {
            // Signals must flow again before the aborts, or whatever listens to the transport
            // would not hear that it closed.
            connection.transport->blockSignals(false);
            if (connection.socket)
                connection.socket->abort();
            connection.transport->abort();
            // Aborting does not clear the pointer, so it is cleared by hand for the purge below to
            // remove the entry.
            connection.socket = nullptr;
        }
    }
    m_channels.erase(
        std::remove_if(m_channels.begin(), m_channels.end(), [](const auto &c) { return !c.socket; }),
        m_channels.end());
    m_requests = Json::array();
    m_errorReports = Json::array();
    for (const auto &hook : m_resetHooks)
        hook();
}

// Gives a copy of the fault and counts down the stored one. With times = 2 the first call leaves
// 1, the second reaches 0 and erases the entry, and the third finds nothing. The default -1 is not
// counted down and lasts until a reset.
std::optional<Fault> Service::takeFault(const QString &key)
{
    auto it = m_faults.find(key);
    if (it == m_faults.end())
        return std::nullopt;
    Fault fault = it->second;
    if (it->second.times > 0 && --it->second.times == 0)
        m_faults.erase(it);
    return fault;
}

namespace {

// Builds the whole answer from the fault, without a handler. One body is chosen, in the order raw
// body, error, result, empty object; the status is independent of it, so httpStatus 503 with an
// rpcError sends the error object under a 503.
HttpResponse applyFault(const Fault &fault, const Json &id)
{
    HttpResponse response;
    response.delayMs = fault.delayMs;
    response.drop = fault.drop;
    response.delivery = fault.delivery;
    response.contentType = fault.contentType;
    if (fault.httpStatus)
        response.status = *fault.httpStatus;
    if (fault.rawBody) {
        response.body = *fault.rawBody;
    } else if (fault.rpcError) {
        response.body = QByteArray::fromStdString(
            Json { { "jsonrpc", "2.0" }, { "id", id }, { "error", *fault.rpcError } }.dump());
    } else if (fault.result) {
        response.body = QByteArray::fromStdString(
            Json { { "jsonrpc", "2.0" }, { "id", id }, { "result", *fault.result } }.dump());
    } else {
        response.body = "{}";
    }
    return response;
}

} // namespace

HttpResponse Service::handle(const HttpRequest &request)
{
    for (const auto &route : m_routes) {
        // The prefix is plain text: "/minicrm/clients" also takes "/minicrm/clients/7".
        if (route.method == request.method && request.path.startsWith(route.prefix)) {
            if (route.logged)
                m_requests.push_back(request.toJson());
            // The key holds the registered prefix, not the requested path, so one fault such as
            // "GET /minicrm/clients" covers all the paths under it.
            const QString key = QString::fromLatin1(request.method) + u' ' + route.prefix;
            const std::optional<Fault> fault = takeFault(key);
            // An rpcError or result alone does not replace a REST answer; the handler still runs.
            if (fault && (fault->httpStatus || fault->rawBody || fault->drop))
                return applyFault(*fault, nullptr);
            HttpResponse response = route.handler(request);
            if (fault) {
                response.delayMs = fault->delayMs;
                response.delivery = fault->delivery;
                // The handler has already run, so its effects stay even though the caller gets no
                // answer.
                response.drop = fault->dropAnswer;
            }
            return response;
        }
    }
    // Unlike the routes, an endpoint must match the whole path.
    auto endpoint = m_rpc.find(request.path);
    if (endpoint != m_rpc.end() && request.method == "POST") {
        m_requests.push_back(request.toJson());
        return handleRpc(request, endpoint->second);
    }
    m_requests.push_back(request.toJson());
    return HttpResponse::json(Json { { "message", "Not found" } }, 404);
}

HttpResponse Service::handleRpc(const HttpRequest &request, const std::map<QString, RpcHandler> &methods)
{
    Json call;
    try {
        call = Json::parse(request.body.toStdString());
    } catch (const std::exception &) {
        return HttpResponse::json(Json { { "jsonrpc", "2.0" }, { "id", nullptr },
            { "error", { { "code", -32700 }, { "message", "Parse error" } } } });
    }
    const Json id = call.contains("id") ? call["id"] : Json(nullptr);
    const QString method = QString::fromStdString(call.value("method", std::string()));
    // The key is the method name alone, so a fault applies on whichever endpoint the method is
    // called. It is taken before the method is looked up, so it can also answer for a method that
    // has no handler.
    if (auto fault = takeFault(method)) {
        if (fault->httpStatus || fault->rpcError || fault->result || fault->rawBody || fault->drop)
            return applyFault(*fault, id);
        // Only a delay, a delivery or a lost answer: handle it normally, and answer later, in
        // that way or not at all (the same fault must not apply again here).
        HttpResponse response = answerRpc(call, id, method, request, methods);
        response.delayMs = fault->delayMs;
        response.delivery = fault->delivery;
        response.drop = fault->dropAnswer;
        return response;
    }
    return answerRpc(call, id, method, request, methods);
}

HttpResponse Service::answerRpc(const Json &call, const Json &id, const QString &method,
    const HttpRequest &request, const std::map<QString, RpcHandler> &methods)
{
    auto handler = methods.find(method);
    if (handler == methods.end()) {
        return HttpResponse::json(Json { { "jsonrpc", "2.0" }, { "id", id },
            { "error", { { "code", -32601 }, { "message", "Method not found" } } } });
    }
    try {
        // A call without params reaches the handler as an empty object.
        const Json params = call.contains("params") ? call["params"] : Json::object();
        Json result = handler->second(params, request);
        return HttpResponse::json(
            Json { { "jsonrpc", "2.0" }, { "id", id }, { "result", std::move(result) } });
    } catch (const RpcError &e) {
        return HttpResponse::json(Json { { "jsonrpc", "2.0" }, { "id", id },
            { "error", { { "code", e.code }, { "message", e.what() } } } });
    } catch (const std::exception &e) {
        return HttpResponse::json(Json { { "jsonrpc", "2.0" }, { "id", id },
            { "error", { { "code", -32602 }, { "message", std::string("Invalid params: ") + e.what() } } } });
    }
}

void Service::addChannel(ChannelConnection connection)
{
    // The pointers turn null when their sockets are deleted; purging here keeps closed connections
    // from piling up between resets.
    m_channels.erase(
        std::remove_if(m_channels.begin(), m_channels.end(), [](const auto &c) { return !c.socket; }),
        m_channels.end());
    m_channels.push_back(std::move(connection));
}

// An empty id addresses every connection of the channel. Frozen connections are still written to
// and counted.
int Service::sendToChannel(const QString &channel, const QString &id, const QByteArray &frame)
{
    int sent = 0;
    for (auto &connection : m_channels) {
        if (connection.socket && connection.channel == channel && (id.isEmpty() || connection.id == id)) {
            connection.socket->sendTextMessage(QString::fromUtf8(frame));
            ++sent;
        }
    }
    return sent;
}

int Service::dropChannel(const QString &channel, const QString &id)
{
    int dropped = 0;
    for (auto &connection : m_channels) {
        if (connection.socket && connection.channel == channel && (id.isEmpty() || connection.id == id)) {
            // This starts the closing handshake; the entry stays in the list until its socket is
            // gone and a later purge removes it.
            connection.socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("dropped"));
            ++dropped;
        }
    }
    return dropped;
}

int Service::freezeChannel(const QString &channel, const QString &id)
{
    // The connection stays open but the service stops reading it, so pings go unanswered.
    int frozen = 0;
    for (auto &connection : m_channels) {
        if (connection.socket && connection.transport && connection.channel == channel
            && (id.isEmpty() || connection.id == id)) {
            // QWebSocket learns of incoming data through the transport's signals, so blocking them
            // stops it reading while the TCP connection stays up. Only a reset undoes this, by
            // aborting the connection.
            connection.transport->blockSignals(true);
            ++frozen;
        }
    }
    return frozen;
}

Json Service::channelsJson()
{
    Json list = Json::array();
    for (const auto &connection : m_channels) {
        // Entries outlive their connections until the next purge, so closing and closed ones are
        // filtered out here.
        if (!connection.socket || connection.socket->state() != QAbstractSocket::ConnectedState)
            continue;
        if (connection.transport && connection.transport->signalsBlocked())
            continue; // frozen: the client has given it up
        list.push_back(Json { { "channel", connection.channel.toStdString() },
            { "id", connection.id.toStdString() }, { "headers", connection.handshakeHeaders } });
    }
    return list;
}

} // namespace ls
