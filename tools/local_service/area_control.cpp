// The control interface for tests: events on the channels, faults, the request log. (A
// customer's message into the messenger, which scripts/run prints a command for, is the
// messenger area's: it keeps the message.)
#include "service.h"

namespace ls {

namespace {

Json body(const HttpRequest &request)
{
    return request.body.isEmpty() ? Json::object() : Json::parse(request.body.toStdString());
}

QString field(const Json &json, const char *key)
{
    return json.contains(key) && json[key].is_string() ? QString::fromStdString(json[key].get<std::string>())
                                                       : QString();
}

} // namespace

void registerControlArea(Service &service)
{
    auto route = [&service](const QByteArray &method, const QString &path, Service::RestHandler handler) {
        service.addRestRoute(
            method, path,
            [handler](const HttpRequest &request) {
                try {
                    return handler(request);
                } catch (const std::exception &e) {
                    return HttpResponse::json(Json { { "error", e.what() } }, 400);
                }
            },
            false);
    };
    // {"channel": "notify"|"chat", "id": optional, "frame": object or text}
    route("POST", QStringLiteral("/control/event"), [&service](const HttpRequest &request) {
        const Json json = body(request);
        const Json &frame = json.at("frame");
        const QByteArray text = frame.is_string() ? QByteArray::fromStdString(frame.get<std::string>())
                                                  : QByteArray::fromStdString(frame.dump());
        const int sent = service.sendToChannel(field(json, "channel"), field(json, "id"), text);
        return HttpResponse::json(Json { { "sent", sent } });
    });
    // {"key": rpc method name or "VERB /path/prefix", "fault": {...}}
    route("POST", QStringLiteral("/control/fault"), [&service](const HttpRequest &request) {
        const Json json = body(request);
        service.setFault(field(json, "key"), Fault::fromJson(json.at("fault")));
        return HttpResponse::json(Json { { "ok", true } });
    });
    route("POST", QStringLiteral("/control/reset"), [&service](const HttpRequest &) {
        service.reset();
        return HttpResponse::json(Json { { "ok", true } });
    });
    route("GET", QStringLiteral("/control/requests"),
        [&service](const HttpRequest &) { return HttpResponse::json(service.requestLog()); });
    route("GET", QStringLiteral("/control/errors"),
        [&service](const HttpRequest &) { return HttpResponse::json(service.errorReports()); });
    // Any verb: answers with the request as the service received it (method, path, query,
    // headers, body), so a test sees the wire form of its call. Faults apply under the key
    // "VERB /control/echo".
    for (const char *verb : { "GET", "POST", "PUT", "DELETE" }) {
        route(verb, QStringLiteral("/control/echo"),
            [](const HttpRequest &request) { return HttpResponse::json(request.toJson()); });
    }
    route("GET", QStringLiteral("/control/channels"),
        [&service](const HttpRequest &) { return HttpResponse::json(service.channelsJson()); });
    // {"channel": ..., "id": optional, "mode": "close"|"freeze"}
    route("POST", QStringLiteral("/control/channels/drop"), [&service](const HttpRequest &request) {
        const Json json = body(request);
        const QString channel = field(json, "channel");
        const QString id = field(json, "id");
        const int count = field(json, "mode") == QStringLiteral("freeze") ? service.freezeChannel(channel, id)
                                                                          : service.dropChannel(channel, id);
        return HttpResponse::json(Json { { "count", count } });
    });
}

} // namespace ls
