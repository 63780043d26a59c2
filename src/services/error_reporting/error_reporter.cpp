/*
 * Delivers error events over HTTP and carries crash reports over to the next start. A live error
 * goes through captureException() and captureEvent(), which samples, completes and filters it, to
 * send(). A crash instead leaves a file in the pending folder, which sendPendingReports() reads
 * during a later init() and deletes once the endpoint has accepted it. The process-wide crash
 * buffers link the two halves: prepareCrashFile() fills them and the handlers read them. init()
 * has to come first, since without an endpoint and a network manager nothing is sent.
 */
#include "services/error_reporting/error_reporter.h"

#include "app/app_logs.h"
#include "services/helpers/type_name.h"
#include "services/network/reply_limits.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSaveFile>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qv {

namespace {

const QString kClientName = QStringLiteral("telvano.native/1.0");

// Prepared ahead, so that the signal handler only calls async-signal-safe functions.
char g_crashFile[1024] = { 0 };
char g_crashPrefix[2048] = { 0 };
std::terminate_handler g_previousTerminate = nullptr;

// write() may take only part of the data, hence the loop. An error or a zero result gives up, as a
// crashing process has nothing better to do.
void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0)
            return;
        data += written;
        size -= size_t(written);
    }
}

void onFatalSignal(int signal)
{
    // An empty path means that prepareCrashFile() has not succeeded; then no file is written.
    if (g_crashFile[0]) {
        const int fd = ::open(g_crashFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            writeAll(fd, g_crashPrefix, std::strlen(g_crashPrefix));
            char digits[8];
            int n = 0;
            int value = signal;
            // Formatted by hand, because the printf family is not async-signal-safe. The digits
            // come out lowest first and are written backwards: 10 is stored as '0', '1' and
            // written as "10". The limit of 7 keeps n inside the array.
            do {
                digits[n++] = char('0' + value % 10);
                value /= 10;
            } while (value > 0 && n < 7);
            while (n > 0)
                writeAll(fd, &digits[--n], 1);
            writeAll(fd, "\n", 1);
            ::close(fd);
        }
    }
    // With the default action restored, the raised signal ends the process with its real cause;
    // otherwise it would lead back into this handler.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void onTerminate()
{
    // Written synchronously: the process ends right after this.
    const auto error = std::current_exception();
    ErrorReportEvent event = ErrorReportEvent::create();
    event.level = QStringLiteral("fatal");
    // Terminate can also be reached without an active exception; describe() then yields
    // "UnknownError".
    event.exceptions.append(ErrorReporter::describe(error));
    event.exceptions.last().stackTrace = currentStackTrace();
    if (g_crashFile[0]) {
        // A file of its own, apart from the one the signal handler writes. It is closed at the end
        // of this block, which flushes it before the process ends.
        QFile file(QString::fromLocal8Bit(g_crashFile) + QStringLiteral(".terminate"));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::fromStdString(event.toJson().dump()));
    }
    if (g_previousTerminate)
        g_previousTerminate();
    // A terminate handler must not return, so this covers a missing previous handler or one that
    // comes back.
    std::abort();
}

} // namespace

// Created on first use, which the reference in the header already causes during static
// initialization.
ErrorReporter &ErrorReporter::instance()
{
    static ErrorReporter reporter;
    return reporter;
}

ErrorReporter::ErrorReporter() = default;
ErrorReporter::~ErrorReporter() = default;

QCoro::Task<bool> ErrorReporter::initialization()
{
    co_return true;
}

// The order matters: the options and the endpoint are read first, because the crash capture needs
// the pending folder and the pending reports need the endpoint and the network manager. An invalid
// endpoint only turns sending off; the crash capture is still installed and appRunner still runs.
// The task completes only after appRunner has.
QCoro::Task<> ErrorReporter::init(ErrorReportingOptions options, std::function<QCoro::Task<>()> appRunner)
{
    m_options = std::move(options);
    m_dsn = ErrorReportDsn::parse(m_options.dsn);
    if (!m_dsn)
        log.w(this, QStringLiteral("init: no valid endpoint, reports are not sent"));
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    co_await ensureInitialized();
    installCrashCapture();
    sendPendingReports();
    if (appRunner)
        co_await appRunner();
}

// Without an endpoint every later capture returns an empty id. Sends already under way are not
// cancelled here.
QCoro::Task<> ErrorReporter::dispose()
{
    m_dsn.reset();
    co_await App::dispose();
}

void ErrorReporter::setContext(const QString &name, const Json &value)
{
    m_contexts[toStdString(name)] = value;
}

void ErrorReporter::setTag(const QString &name, const QString &value)
{
    m_tags[toStdString(name)] = toStdString(value);
}

ErrorReportException ErrorReporter::describe(const std::exception_ptr &error)
{
    ErrorReportException out;
    if (!error) {
        out.type = QStringLiteral("UnknownError");
        return out;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // The exception is caught by reference, so typeid gives the thrown class and not
        // std::exception.
        out.type = typeName(typeid(e));
        const QString text = QString::fromUtf8(e.what());
        if (!text.isEmpty())
            out.value = text;
    } catch (...) {
        out.type = QStringLiteral("UnknownError");
    }
    return out;
}

// Only the first exception decides. One without a message is kept before its type is looked at;
// the types are compared as whole names, the message text regardless of case.
std::optional<ErrorReportEvent> ErrorReporter::defaultBeforeSend(ErrorReportEvent event)
{
    if (event.exceptions.isEmpty())
        return event;
    const ErrorReportException &first = event.exceptions.first();
    if (!first.value)
        return event;
    if (first.value->toLower().contains(QStringLiteral("invalid reason_phrase")))
        return std::nullopt;
    static const QStringList dropped { QStringLiteral("RequestTimeout"), QStringLiteral("ConnectTimeout"),
        QStringLiteral("NoInternetConnection"), QStringLiteral("UnexpectedError"),
        QStringLiteral("ReceiveTimeout"), QStringLiteral("ConnectionLost") };
    if (dropped.contains(first.type))
        return std::nullopt;
    return event;
}

QString ErrorReporter::captureException(const std::exception_ptr &error, const QString &context)
{
    try {
        ErrorReportEvent event = ErrorReportEvent::create();
        event.exceptions.append(describe(error));
        event.exceptions.last().stackTrace = currentStackTrace();
        if (!context.isEmpty())
            event.message = context;
        return captureEvent(std::move(event));
    } catch (...) {
        return {};
    }
}

// The returned id means that the event was handed to send(), not that it arrived; reportSent tells
// the outcome.
QString ErrorReporter::captureEvent(ErrorReportEvent event)
{
    try {
        if (!m_dsn)
            return {};
        // The random number lies in [0, 1): at a rate of 0.25 a draw of 0.1 is sent and 0.7 is
        // dropped. A rate of 0 drops everything, and 1.0 skips the draw.
        if (m_options.sampleRate < 1.0
            && QRandomGenerator::global()->generateDouble() >= m_options.sampleRate)
            return {};
        event.release = m_options.release;
        event.environment = m_options.environment;
        // Scope contexts and tags replace entries of the same name in the event. They are merged
        // before the filter runs, so it sees the event as it would be sent.
        for (auto it = m_contexts.begin(); it != m_contexts.end(); ++it)
            event.contexts[it.key()] = it.value();
        for (auto it = m_tags.begin(); it != m_tags.end(); ++it)
            event.tags[it.key()] = it.value();
        if (m_options.beforeSend) {
            try {
                // The filter gets a copy, so the event is still whole if it throws.
                auto kept = m_options.beforeSend(event);
                if (!kept)
                    return {};
                event = std::move(*kept);
            } catch (...) {
                // A failing filter lets the event through.
            }
        }
        QString id = event.eventId;
        send(id, errorReportEnvelope(event, m_options.dsn));
        return id;
    } catch (...) {
        return {};
    }
}

// When fileToRemove is given, that file is deleted only after a 2xx answer, so an undelivered
// crash report is tried again on the next start.
void ErrorReporter::send(const QString &eventId, const QByteArray &envelope, const QString &fileToRemove)
{
    if (!m_dsn || !m_network)
        return;
    QNetworkRequest request(m_dsn->envelopeUrl);
    request.setRawHeader("Content-Type", "application/x-sentry-envelope");
    request.setRawHeader("X-Sentry-Auth", m_dsn->authHeader(kClientName));
    // Zero switches off Qt's own transfer timeout; the limits set below apply instead.
    request.setTransferTimeout(0);
    QNetworkReply *reply = m_network->post(request, envelope);
    // An endpoint that accepts the connection and never answers (or trickles) does not keep
    // a report on its way for ever: the send ends by its deadline, and a crash report stays
    // for the next start.
    ReplyLimitWatch *limits = ReplyLimitWatch::watch(reply, m_options.sendLimits);
    ++m_inFlight;
    connect(reply, &QNetworkReply::finished, this, [this, reply, limits, eventId, fileToRemove] {
        --m_inFlight;
        // Without an HTTP answer the attribute is empty and the status becomes 0, which counts as
        // not accepted.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool accepted = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
        if (accepted && !fileToRemove.isEmpty())
            QFile::remove(fileToRemove);
        // A warning, not an error: an error line would be reported in turn.
        if (!accepted)
            log.w(this,
                QStringLiteral("send: report %1 not delivered: %2")
                    .arg(eventId, limits->abandoned() ? limits->reason() : reply->errorString()));
        reply->deleteLater();
        Q_EMIT reportSent(eventId, accepted);
    });
}

void ErrorReporter::prepareCrashFile()
{
    if (m_options.pendingFolder.isEmpty() || !QDir().mkpath(m_options.pendingFolder))
        return;
    const QByteArray path
        = QDir(m_options.pendingFolder).filePath(QStringLiteral("crash.report")).toLocal8Bit();
    // The terminating zero has to fit as well: 1023 bytes are accepted, 1024 are not.
    if (path.size() >= qsizetype(sizeof(g_crashFile)))
        return;
    std::memcpy(g_crashFile, path.constData(), size_t(path.size()) + 1);
    // The signal number follows this prefix; the next start turns it into an event.
    const QByteArray prefix = QByteArray("signal ");
    std::memcpy(g_crashPrefix, prefix.constData(), size_t(prefix.size()) + 1);
}

// The crash file is prepared on each call, so a later init() can change the folder, but the
// handlers are installed once. A second set_terminate() would return onTerminate itself as the
// previous handler, and it would then call itself without end.
void ErrorReporter::installCrashCapture()
{
    prepareCrashFile();
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    g_previousTerminate = std::set_terminate(onTerminate);
    for (int signal : { SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS })
        std::signal(signal, onFatalSignal);
}

// Without an endpoint the files stay where they are. These reports go straight to send(), so
// neither the sample rate nor beforeSend can drop them, and they carry a new id and the time of
// this start.
void ErrorReporter::sendPendingReports()
{
    if (m_options.pendingFolder.isEmpty() || !m_dsn)
        return;
    const QDir folder(m_options.pendingFolder);
    const QString crashFile = folder.filePath(QStringLiteral("crash.report"));
    QFile crash(crashFile);
    if (crash.open(QIODevice::ReadOnly)) {
        const QByteArray text = crash.readAll().trimmed();
        crash.close();
        ErrorReportEvent event = ErrorReportEvent::create();
        event.level = QStringLiteral("fatal");
        event.exceptions.append({ QStringLiteral("FatalSignal"), QString::fromUtf8(text), {} });
        event.release = m_options.release;
        event.contexts = m_contexts;
        send(event.eventId, errorReportEnvelope(event, m_options.dsn), crashFile);
    }
    // The suffix must match the one used in onTerminate().
    const QString terminateFile = crashFile + QStringLiteral(".terminate");
    QFile terminated(terminateFile);
    if (terminated.open(QIODevice::ReadOnly)) {
        try {
            const Json body = parseJson(terminated.readAll());
            ErrorReportEvent event = ErrorReportEvent::create();
            event.level = QStringLiteral("fatal");
            // Missing keys fall back to empty values, so a body without exceptions still gives an
            // event.
            const Json values = body.value("exception", Json::object()).value("values", Json::array());
            for (const auto &value : values) {
                ErrorReportException exception;
                exception.type = toQString(value.value("type", std::string("UnknownError")));
                if (value.contains("value"))
                    exception.value = toQString(value["value"].get<std::string>());
                event.exceptions.append(exception);
            }
            event.release = m_options.release;
            event.contexts = m_contexts;
            send(event.eventId, errorReportEnvelope(event, m_options.dsn), terminateFile);
        } catch (...) {
            // A file that cannot be parsed is deleted, or it would fail again on every start.
            terminated.remove();
        }
    }
}

} // namespace qv
