#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <memory>

namespace ls {

using Json = nlohmann::ordered_json;

struct BodyStream;

/// One HTTP request as the service received it.
struct HttpRequest
{
    QByteArray method;
    QString path; ///< decoded path without the query
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers; ///< names in lower case
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    Json toJson() const;
};

/// One HTTP answer; `drop` closes the connection without answering.
struct HttpResponse
{
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    bool drop = false;
    int delayMs = 0;
    /// Further header lines ("Content-Range", "ETag" ...).
    QList<QPair<QByteArray, QByteArray>> headers;
    /// A body made piece by piece instead of `body` (large files, slow and cut-off answers).
    std::shared_ptr<BodyStream> stream;

    static HttpResponse json(const Json &value, int status = 200);
    static HttpResponse text(const QByteArray &body, int status = 200);
};

QString reasonPhrase(int status);

} // namespace ls
