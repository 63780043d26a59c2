/*
 * Turns an error event into the bytes to be posted and an endpoint address into the URL and header
 * that the post needs. toJson() builds the event body and errorReportEnvelope() puts two header
 * lines before it; parse() and authHeader() work without an event. Nothing here touches the
 * network or keeps state between calls.
 */
#include "services/error_reporting/error_report_event.h"

#include "app/app_logs.h"

#include <QUrl>
#include <QUuid>

namespace qv {

ErrorReportEvent ErrorReportEvent::create()
{
    ErrorReportEvent event;
    event.eventId = QUuid::createUuid().toString(QUuid::Id128);
    event.timestamp = QDateTime::currentDateTimeUtc();
    return event;
}

// Empty release, environment, message and exceptions are left out rather than sent as empty
// values. The message and the exception values are masked while being written out, so the event
// itself keeps its plain texts.
Json ErrorReportEvent::toJson() const
{
    Json out = Json::object();
    out["event_id"] = toStdString(eventId);
    out["timestamp"] = toStdString(timestamp.toUTC().toString(Qt::ISODateWithMs));
    out["platform"] = "native";
    out["level"] = toStdString(level);
    out["logger"] = "telvano";
    if (!release.isEmpty())
        out["release"] = toStdString(release);
    if (!environment.isEmpty())
        out["environment"] = toStdString(environment);
    if (!message.isEmpty())
        out["message"] = Json { { "formatted", toStdString(AppLogs::maskSecrets(message)) } };
    if (!exceptions.isEmpty()) {
        Json values = Json::array();
        for (const auto &exception : exceptions) {
            Json item = Json::object();
            item["type"] = toStdString(exception.type);
            if (exception.value)
                item["value"] = toStdString(AppLogs::maskSecrets(*exception.value));
            if (!exception.stackTrace.isEmpty()) {
                // One frame for each non-empty line: a trace of the lines a, b, c gives the frames
                // c, b, a.
                Json frames = Json::array();
                const auto lines = exception.stackTrace.split(u'\n', Qt::SkipEmptyParts);
                // The service lists frames from the outermost to the innermost.
                for (auto it = lines.crbegin(); it != lines.crend(); ++it)
                    frames.push_back(Json { { "function", toStdString(it->trimmed()) } });
                item["stacktrace"] = Json { { "frames", frames } };
            }
            values.push_back(item);
        }
        out["exception"] = Json { { "values", values } };
    }
    out["contexts"] = contexts;
    out["tags"] = tags;
    return out;
}

std::optional<ErrorReportDsn> ErrorReportDsn::parse(const QString &dsn)
{
    const QUrl url(dsn);
    if (!url.isValid() || url.userName().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    QString path = url.path();
    // The last path segment is the project, and what precedes it stays as a prefix: "/base/42"
    // gives project "42" and the path "/base/api/42/envelope/". A path ending in a slash has no
    // project and is refused.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString project = path.mid(slash + 1);
    if (slash < 0 || project.isEmpty())
        return std::nullopt;
    QUrl envelope;
    // Built from an empty URL, so that the key in the user part is not carried into the request
    // address.
    envelope.setScheme(url.scheme());
    envelope.setHost(url.host());
    envelope.setPort(url.port());
    envelope.setPath(path.left(slash) + QStringLiteral("/api/") + project + QStringLiteral("/envelope/"));
    return ErrorReportDsn { url.userName(), project, envelope };
}

QByteArray ErrorReportDsn::authHeader(const QString &clientName) const
{
    return QStringLiteral("Sentry sentry_version=7, sentry_client=%1, sentry_key=%2")
        .arg(clientName, publicKey)
        .toUtf8();
}

QByteArray errorReportEnvelope(const ErrorReportEvent &event, const QString &dsn)
{
    const QByteArray payload = QByteArray::fromStdString(event.toJson().dump());
    Json header = Json::object();
    header["event_id"] = toStdString(event.eventId);
    header["dsn"] = toStdString(dsn);
    header["sent_at"] = toStdString(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    // The length counts the payload's bytes, without the newline that follows it.
    Json itemHeader = Json { { "type", "event" }, { "length", payload.size() } };
    return QByteArray::fromStdString(header.dump()) + '\n' + QByteArray::fromStdString(itemHeader.dump())
        + '\n' + payload + '\n';
}

} // namespace qv
