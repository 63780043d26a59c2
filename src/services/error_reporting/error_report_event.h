#pragma once

#include "models/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace qv {

/// One exception of an error report: its type name and message (either may be absent).
struct ErrorReportException
{
    QString type;
    std::optional<QString> value;
    QString stackTrace;
};

/**
 * @brief One error event as the error-reporting service receives it (its "event" item).
 */
struct ErrorReportEvent
{
    QString eventId; ///< 32 hex digits
    QDateTime timestamp;
    QString level = QStringLiteral("error");
    QString message;
    QList<ErrorReportException> exceptions;
    Json contexts = Json::object();
    Json tags = Json::object();
    QString release;
    QString environment;

    /// A new event with a fresh id and the current time.
    static ErrorReportEvent create();
    /// The event body; texts pass through the log's credential masking.
    Json toJson() const;
};

/// Where and how reports are sent, read from the endpoint address (a DSN).
struct ErrorReportDsn
{
    QString publicKey;
    QString projectId;
    QUrl envelopeUrl;

    /// None for an address without key or project.
    static std::optional<ErrorReportDsn> parse(const QString &dsn);
    /// The value of the "X-Sentry-Auth" header.
    QByteArray authHeader(const QString &clientName) const;
};

/// The envelope of one event: header line, item header line, event JSON.
QByteArray errorReportEnvelope(const ErrorReportEvent &event, const QString &dsn);

} // namespace qv
