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
    quint16 peerPort = 0; ///< the client's end of the connection, to tell connections apart

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    Json toJson() const;
};

/// How an answer goes out on the wire, when not all at once (faults for the client's tests).
struct Delivery
{
    int chunkBytes = 0; ///< > 0: the body goes out in pieces of this size ...
    int chunkDelayMs = 0; ///< ... one piece every this many milliseconds
    qsizetype stopAfterBytes = -1; ///< >= 0: only this many bytes of the body go out
    bool closeAfterStop = false; ///< after the last byte: close the connection (else stay silent)
    qint64 announcedLength = -1; ///< >= 0: the Content-Length the head announces instead
    bool unannounced = false; ///< no Content-Length: the body ends when the connection closes

    bool isPlain() const
    {
        return chunkBytes <= 0 && stopAfterBytes < 0 && announcedLength < 0 && !unannounced;
    }
    static Delivery fromJson(const Json &json);
};

/// One HTTP answer; `drop` closes the connection without answering.
struct HttpResponse
{
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    bool drop = false;
    int delayMs = 0;
    Delivery delivery;
    /// Further header lines ("Content-Range", "ETag" ...).
    QList<QPair<QByteArray, QByteArray>> headers;
    /// A body made piece by piece instead of `body` (large files, slow and cut-off answers).
    std::shared_ptr<BodyStream> stream;

    static HttpResponse json(const Json &value, int status = 200);
    static HttpResponse text(const QByteArray &body, int status = 200);
};

QString reasonPhrase(int status);

} // namespace ls
