/*
 * Turns the service's message types into and out of the JSON and text forms the rest of the
 * program needs. A received request can be dumped as JSON, and a delivery plan can be read from
 * JSON. The two response factories fill in body, status and content type, leaving every other
 * field at its default.
 */
#include "http_message.h"

namespace ls {

Json HttpRequest::toJson() const
{
    Json headerMap = Json::object();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        headerMap[it.key().toStdString()] = it.value().toStdString();
    Json out = Json::object();
    out["method"] = method.toStdString();
    out["path"] = path.toStdString();
    // Percent escapes are decoded here, so a value containing an encoded "&" can no longer be told
    // apart from two separate parameters.
    out["query"] = query.toString(QUrl::FullyDecoded).toStdString();
    out["headers"] = headerMap;
    out["body"] = body.toStdString();
    out["peerPort"] = peerPort;
    return out;
}

// Each absent key falls back to the struct's own default, so {} yields a plain delivery. The -1
// defaults mean "off" because 0 is a real setting: stopAfterBytes 0 sends the head and no body.
Delivery Delivery::fromJson(const Json &json)
{
    Delivery delivery;
    delivery.chunkBytes = json.value("chunkBytes", 0);
    delivery.chunkDelayMs = json.value("chunkDelayMs", 0);
    delivery.stopAfterBytes = json.value("stopAfterBytes", qsizetype(-1));
    delivery.closeAfterStop = json.value("closeAfterStop", false);
    delivery.announcedLength = json.value("announcedLength", qint64(-1));
    delivery.unannounced = json.value("unannounced", false);
    return delivery;
}

HttpResponse HttpResponse::json(const Json &value, int status)
{
    HttpResponse response;
    response.status = status;
    response.body = QByteArray::fromStdString(value.dump());
    return response;
}

HttpResponse HttpResponse::text(const QByteArray &body, int status)
{
    HttpResponse response;
    response.status = status;
    // Replaces the JSON content type that a new response starts with.
    response.contentType = "text/plain; charset=utf-8";
    response.body = body;
    return response;
}

QString reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return QStringLiteral("OK");
    case 206:
        return QStringLiteral("Partial Content");
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 409:
        return QStringLiteral("Conflict");
    case 413:
        return QStringLiteral("Payload Too Large");
    case 415:
        return QStringLiteral("Unsupported Media Type");
    case 416:
        return QStringLiteral("Range Not Satisfiable");
    case 429:
        return QStringLiteral("Too Many Requests");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 503:
        return QStringLiteral("Service Unavailable");
    // Keeps the status line complete for a code without an entry above.
    default:
        return QStringLiteral("Status");
    }
}

} // namespace ls
