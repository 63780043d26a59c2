#pragma once

#include "app/app.h"
#include "services/error_reporting/error_report_event.h"
#include "services/network/reply_limits.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace qv {

/// How the error-reporting client works.
struct ErrorReportingOptions
{
    QString dsn; ///< the endpoint address with its public key
    double sampleRate = 1.0; ///< share of error events that are sent
    double tracesSampleRate = 1.0;
    QString release;
    QString environment;
    /// Decides on every event before it goes out: none drops it. An exception thrown by
    /// the filter lets the event through.
    std::function<std::optional<ErrorReportEvent>(ErrorReportEvent)> beforeSend;
    /// Where reports of a crash are written, to be sent on the next start.
    QString pendingFolder;
    /// The limits of one report's sending: however the endpoint answers, a report is
    /// delivered or given up within the deadline.
    ReplyLimits sendLimits { std::chrono::milliseconds(20000), std::chrono::milliseconds(30000),
        std::chrono::milliseconds(60000), qint64(1024) * 1024 };
};

/**
 * @brief Our small error-reporting client (the global `appErrorReporter`).
 *
 * Sends error events in the envelope format to the configured endpoint, in the background:
 * a capture never blocks, never throws and never crashes the program. Uncaught errors are
 * captured through the terminate handler and fatal signals (written to a file and sent on the
 * next start); the start-up hands the controllers' handler errors to captureException().
 * Texts pass the log's credential masking.
 */
class ErrorReporter : public App
{
    Q_OBJECT

public:
    static ErrorReporter &instance();

    /// Starts the client with its options, installs the capture of uncaught errors, sends
    /// what a crash left behind and then runs `appRunner`.
    QCoro::Task<> init(ErrorReportingOptions options, std::function<QCoro::Task<>()> appRunner = {});

    /// Sets one scope context (e.g. "version"), sent with every later event.
    void setContext(const QString &name, const Json &value);
    void setTag(const QString &name, const QString &value);

    /// Reports a caught error; returns the event id, or an empty text when nothing is sent.
    QString captureException(const std::exception_ptr &error, const QString &context = {});
    QString captureEvent(ErrorReportEvent event);

    /// Reports still on their way.
    int pendingSends() const { return m_inFlight; }
    bool isEnabled() const { return m_dsn.has_value(); }

    /// The filter of the start-up sequence: drops timeouts, lost connections, unexpected
    /// errors and "invalid reason_phrase" failures.
    static std::optional<ErrorReportEvent> defaultBeforeSend(ErrorReportEvent event);
    /// The type name and message of a caught error.
    static ErrorReportException describe(const std::exception_ptr &error);

    QCoro::Task<> dispose() override;

Q_SIGNALS:
    /// A report was answered (accepted true) or could not be delivered.
    void reportSent(const QString &eventId, bool accepted);

protected:
    QCoro::Task<bool> initialization() override;

private:
    ErrorReporter();
    ~ErrorReporter() override;
    void installCrashCapture();
    void send(const QString &eventId, const QByteArray &envelope, const QString &fileToRemove = {});
    void sendPendingReports();
    void prepareCrashFile();

    ErrorReportingOptions m_options;
    std::optional<ErrorReportDsn> m_dsn;
    Json m_contexts = Json::object();
    Json m_tags = Json::object();
    QNetworkAccessManager *m_network = nullptr;
    int m_inFlight = 0;
};

inline ErrorReporter &appErrorReporter = ErrorReporter::instance();

} // namespace qv
