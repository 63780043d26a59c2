/*
 * Formats log messages, masks credentials in them and sends each to a place that depends on the
 * installed logger. With a logger that passes everything, write() gives the line to its LogWriter;
 * with one that passes nothing, only lines of switched-on categories reach Qt's message log; with
 * none, lines go to Qt under a fixed category and errors also to the error reporter.
 * installLogger() swaps loggers, while deleteLogs() and dispose() take the current one out. The
 * swap happens under the mutex, and the old logger is destroyed after the lock is released.
 */
#include "app/app_logs.h"

#include "app/log_areas.h"

#include "app/app_debug.h"
#include "services/helpers/log_sink.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageLogger>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QtGlobal>

#include <QCoro/QCoroTimer>

#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace qv {

LogError::LogError(const std::exception &error)
    : text(QString::fromUtf8(error.what()))
{ }

LogError LogError::withStack(const std::exception &error)
{
    // The stack is taken here, so it shows where the exception was handled, not where it was
    // thrown.
    return LogError(QString::fromUtf8(error.what()), currentStackTrace());
}

LogError LogError::withStack(std::exception_ptr failure)
{
    try {
        // Rethrowing is the way to get at the exception's type. The pointer must not be null, as
        // rethrow_exception() requires.
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception &e) {
        return withStack(e);
    } catch (...) {
        return LogError(QStringLiteral("unknown failure"), currentStackTrace());
    }
}

namespace {

const QString folderName = QStringLiteral("QEVlogs");

QString documentsLogFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u'/' + folderName;
}

AppLogs::ErrorReporter &errorReporter()
{
    // A local static exists from its first use, even when that comes from another unit's static
    // initialisation.
    static AppLogs::ErrorReporter reporter;
    return reporter;
}

} // namespace

/// The logger: its filter and its outputs (none while it passes nothing).
struct Logger
{
    // installLogger() creates a writer exactly when this is true.
    bool passAll = false;
    std::unique_ptr<LogWriter> writer;
};

struct AppLogs::Private
{
    // Recursive, so a log call from code that already holds the lock on the same thread does not
    // deadlock.
    std::recursive_mutex mutex;
    std::unique_ptr<Logger> logger;
    QString folderPath; ///< logFolderPath: set with the file output, cleared by dispose
    QString folder; ///< logFolder: set with the file output and by deleteLogsIfExists
    LogWriter::Options options;
    std::FILE *console = stdout;
    // Keeps the flush at quit connected once, however often the logger is replaced.
    bool quitHooked = false;
};

namespace {

// Lines of the records and helpers (services/helpers/log_sink.h); an error line carries the
// stack of the thread that wrote it, as LogError::withStack gives it.
void writeFromSink(LogSink::Level level, const char *who, const QString &message, const QString &errorText,
    const std::source_location &where)
{
    // The caller's location is passed along because writeTurnedOnArea() picks the category by its
    // file name; otherwise these lines would count as this file's own.
    switch (level) {
    case LogSink::Level::debug:
        AppLogs::instance().d(who, message, {}, where);
        return;
    case LogSink::Level::warning:
        AppLogs::instance().w(who, message, {}, where);
        return;
    case LogSink::Level::error:
        AppLogs::instance().e(who, message, LogError(errorText, currentStackTrace()), where);
        return;
    }
}

} // namespace

AppLogs &AppLogs::instance()
{
    static auto *logs = new AppLogs;
    return *logs;
}

AppLogs::AppLogs()
    : d_ptr(new Private)
{
    LogSink::setWriter(&writeFromSink);
}

AppLogs::~AppLogs()
{
    // Unhooked first, so that the sink stops sending lines before the private data is deleted.
    LogSink::setWriter(nullptr);
    delete d_ptr;
}

QString AppLogs::formatMessage(const LogWho &who, const QString &message)
{
    // The part after @ tells apart objects of one name. It appears only for object sources and
    // only while the debug option is on: "Name@123:text" instead of "Name:text".
    if (who.isText() || !appDebug.objectIdentity())
        return who.name() + u':' + message;
    return who.name() + u'@' + QString::number(qHash(who.identity())) + u':' + message;
}

QString AppLogs::levelLabel(LogLevel level)
{
    auto coloured = [](int colour, const char *label) {
        // A 256-colour terminal sequence around the label, then a reset so the rest of the line
        // keeps its colour. Warning gives ESC[38;5;208m[W]ESC[0m.
        return QStringLiteral("\x1b[38;5;%1m%2\x1b[0m").arg(colour).arg(QLatin1String(label));
    };
    switch (level) {
    case LogLevel::trace:
        return coloured(244, "[T]");
    case LogLevel::debug:
        return QStringLiteral("[D]");
    case LogLevel::info:
        return coloured(12, "[I]");
    case LogLevel::warning:
        return coloured(208, "[W]");
    case LogLevel::error:
        return coloured(196, "[E]");
    case LogLevel::fatal:
        return coloured(199, "[FATAL]");
    }
    return QStringLiteral("[D]");
}

namespace {

// Room for the stamp's format with any int in every field, so it is never cut short.
constexpr std::size_t kStampSize = 96;

// "yyyy-MM-ddTHH:mm:ss.zzz" into `out`.
void writeStamp(
    char *out, std::size_t size, int year, int month, int day, int hour, int minute, int second, int msec)
{
    // Zero padding keeps the fields at a fixed width: 7 milliseconds are written as 007.
    std::snprintf(
        out, size, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", year, month, day, hour, minute, second, msec);
}

// The local time of now. The C library reads the zone file on every conversion, so the
// broken-down time is kept for the current second. Called with the logger's lock held.
void localNowStamp(char *out, std::size_t size)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // No current time equals -1, so the first call converts.
    static time_t cachedSecond = -1;
    static tm local {};
    // Two lines written 0.1 s and 0.9 s into the same second share one conversion and differ only
    // in their milliseconds.
    if (now.tv_sec != cachedSecond) {
        ::localtime_r(&now.tv_sec, &local);
        cachedSecond = now.tv_sec;
    }
    // tm counts years from 1900 and months from 0. A leap second, 60, is shown as 59, and
    // nanoseconds are cut, not rounded: 41,999,999 gives 041.
    writeStamp(out, size, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
        std::min(local.tm_sec, 59), int(now.tv_nsec / 1'000'000));
}

QString lineOf(LogLevel level, const char *stamp, const QString &message, const LogError &error)
{
    QString line
        = AppLogs::levelLabel(level) + QLatin1String(" TIME: ") + QLatin1String(stamp) + u' ' + message;
    // Only the error's text joins the line. The stack trace is added in write() alone, on the path
    // without a logger.
    if (!error.isEmpty())
        line += QStringLiteral("  ERROR: ") + error.text;
    return line;
}

} // namespace

QString AppLogs::formatLine(
    LogLevel level, const QDateTime &time, const QString &message, const LogError &error)
{
    // Uses the date and clock of `time` as they stand, without a change of zone, and leaves
    // masking to the caller.
    const QDate date = time.date();
    const QTime clock = time.time();
    char stamp[kStampSize];
    writeStamp(stamp, sizeof stamp, date.year(), date.month(), date.day(), clock.hour(), clock.minute(),
        clock.second(), clock.msec());
    return lineOf(level, stamp, message, error);
}

QString AppLogs::maskSecrets(const QString &text)
{
    // A credential key (bare, quoted, or with escaped quotes inside a JSON text), its
    // separator, then the value: quoted (escapes honoured) or bare up to a delimiter;
    // an authorisation scheme word ("Bearer ...") is masked together with its token.
    static const QRegularExpression pattern(
        QStringLiteral(R"re(((?:\\?["'])?(?:password|apitoken|auth-key|apikey|authorization)(?:\\?["'])?)re"
                       R"re(\s*(?:[:=]|,(?=\s*["']))\s*))re"
                       R"re((\\"(?:[^\\]|\\(?!"))*?\\"|"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*')re"
                       R"re(|(?:(?:bearer|basic|digest|token)\s+)?[^\s,&;}"']+))re"),
        QRegularExpression::CaseInsensitiveOption);
    // The pattern needs one of these three characters as separator, so a text with none of them
    // cannot match and skips the costlier search.
    if (!text.contains(u'=') && !text.contains(u':') && !text.contains(u','))
        return text;
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        // Copies everything up to the value, the key included: "password: abc, x" becomes
        // "password: ***, x".
        out += QStringView(text).mid(last, match.capturedStart(2) - last);
        const QStringView value = match.capturedView(2);
        // The mask keeps the value's own quoting, so JSON stays readable as JSON: {"apikey":"k1"}
        // becomes {"apikey":"***"}. An escaped quote begins with a backslash and needs its own
        // branch.
        if (value.startsWith(u"\\\""))
            out += QStringLiteral("\\\"***\\\"");
        else if (value.startsWith(u'"'))
            out += QStringLiteral("\"***\"");
        else if (value.startsWith(u'\''))
            out += QStringLiteral("'***'");
        else
            out += QStringLiteral("***");
        last = match.capturedEnd(2);
    }
    // A value follows its key, so its end is above 0 after any match; 0 means nothing was found.
    if (last == 0)
        return text;
    out += QStringView(text).mid(last);
    return out;
}

void AppLogs::setErrorReporter(ErrorReporter reporter)
{
    // An empty function turns reporting off, as write() tests it before the call.
    errorReporter() = std::move(reporter);
}

void AppLogs::setWriterOptions(const LogWriter::Options &options)
{
    std::lock_guard lock(d_ptr->mutex);
    // installLogger() reads the options when it builds a writer, so they have to be set before
    // initialization() or enableDebugLogging() to count there.
    d_ptr->options = options;
}

void AppLogs::setConsoleStream(std::FILE *stream)
{
    std::lock_guard lock(d_ptr->mutex);
    // Read at the same moment as the options; the stream has to stay open while a writer uses it.
    d_ptr->console = stream;
}

void AppLogs::write(LogLevel level, const LogWho &who, const QString &message, const LogError &error,
    const std::source_location &where)
{
    // A unique_lock, because two of the three paths below release it early.
    std::unique_lock lock(d_ptr->mutex);
    Logger *logger = d_ptr->logger.get();
    if (logger) {
        if (!logger->passAll || !logger->writer) {
            // Qt's message handler runs inside the next call and should not hold up other threads'
            // lines.
            lock.unlock();
            writeTurnedOnArea(level, who, message, error, where);
            return;
        }
        char stamp[kStampSize];
        localNowStamp(stamp, sizeof stamp);
        // Masked after joining, which covers the message and the error text in one pass.
        const QString line = maskSecrets(lineOf(level, stamp, formatMessage(who, message), error));
        // The second argument is true from warning upwards, which relies on the levels being
        // declared in rising order.
        logger->writer->write(line.toUtf8(), level >= LogLevel::warning);
        return;
    }
    lock.unlock();

    // No logger: the developer log, and errors to error reporting.
    const QString text = maskSecrets(formatMessage(who, message));
    const LogError masked(maskSecrets(error.text), maskSecrets(error.stackTrace));
    QMessageLogger logger_(nullptr, 0, nullptr, "qv.dev");
    QString devLine = text;
    if (!masked.isEmpty())
        devLine += QStringLiteral("  ERROR: ") + masked.text;
    if (!masked.stackTrace.isEmpty())
        devLine += u'\n' + masked.stackTrace;
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    logger_.debug("%s", qUtf8Printable(devLine));
    // An error is reported even without details. A warning is reported only if it carries an error
    // and debugging is on.
    const bool report = level == LogLevel::error
        || (level == LogLevel::warning && !error.isEmpty() && appDebug.isDebugEnabled());
    // The reporter gets the masked message, error text and stack trace.
    if (report && errorReporter())
        errorReporter()(text, masked);
}

void AppLogs::d(const LogWho &who, const QString &message, const LogError &error, std::source_location where)
{
    write(LogLevel::debug, who, message, error, where);
}

void AppLogs::i(const LogWho &who, const QString &message, std::source_location where)
{
    write(LogLevel::info, who, message, {}, where);
}

void AppLogs::w(const LogWho &who, const QString &message, const LogError &error, std::source_location where)
{
    write(LogLevel::warning, who, message, error, where);
}

void AppLogs::e(const LogWho &who, const QString &message, const LogError &error, std::source_location where)
{
    write(LogLevel::error, who, message, error, where);
}

void AppLogs::writeTurnedOnArea(LogLevel level, const LogWho &who, const QString &message,
    const LogError &error, const std::source_location &where)
{
    // At the debug level none only an area the user turned on speaks, and only on the console.
    const QLoggingCategory &category = logCategoryOfFile(where.file_name());
    // Leaves before the line is formatted, as most work would be wasted on a silent area.
    if (!category.isDebugEnabled())
        return;
    char stamp[kStampSize];
    localNowStamp(stamp, sizeof stamp);
    const QString line = maskSecrets(lineOf(level, stamp, formatMessage(who, message), error));
    // Lines of any level go out as Qt debug messages, so the category's debug switch alone
    // decides; the label inside the line still tells the real level.
    QMessageLogger(nullptr, 0, nullptr, category.categoryName()).debug("%s", qUtf8Printable(line));
}

// Has to run before installLogger(), which takes the writer's folder from folderPath.
void AppLogs::setUpFileOutput()
{
    const QString folder = documentsLogFolder();
    d_ptr->folder = folder;
    QDir().mkpath(folder);
    d_ptr->folderPath = folder;
}

void AppLogs::installLogger(bool passAll, bool withFile)
{
    auto logger = std::make_unique<Logger>();
    logger->passAll = passAll;
    // A logger that passes nothing gets no writer. That differs from having no logger, where
    // write() still sends lines to the developer log.
    if (passAll) {
        logger->writer = std::make_unique<LogWriter>(
            d_ptr->console, withFile ? d_ptr->folderPath : QString(), d_ptr->options);
        // Built and started before the lock is taken, so other threads go on logging to the old
        // logger until the swap.
        logger->writer->start();
    }
    std::unique_ptr<Logger> old;
    {
        std::lock_guard lock(d_ptr->mutex);
        old = std::move(d_ptr->logger);
        d_ptr->logger = std::move(logger);
    }
    // The old logger's buffered lines are written before its file closes.
    old.reset();
    // When no application object exists yet, the hook is left for a later call.
    if (!d_ptr->quitHooked && QCoreApplication::instance()) {
        d_ptr->quitHooked = true;
        QObject::connect(
            QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { flush(); });
    }
}

QCoro::Task<bool> AppLogs::initialization()
{
    // Written before the swap, so at the first start this line takes the path without a logger.
    d(this, QStringLiteral("initialization"));
    const bool writing = appDebug.isDebugEnabled();
    if (writing)
        setUpFileOutput();
    // With debugging off this installs a logger that passes nothing, which ends the developer log
    // and leaves only the switched-on areas.
    installLogger(writing, writing);
    co_return true;
}

// Turns full logging on whatever the debug setting says. A logger that is silent, has no file or
// writes to another folder is replaced.
QCoro::Task<> AppLogs::enableDebugLogging()
{
    {
        std::lock_guard lock(d_ptr->mutex);
        Logger *logger = d_ptr->logger.get();
        if (logger && logger->passAll && logger->writer && logger->writer->hasFile()
            && logger->writer->folderPath() == documentsLogFolder()) {
            // Already writing to this folder: keep the one writer of the file.
            d_ptr->folder = d_ptr->folderPath = logger->writer->folderPath();
            QDir().mkpath(d_ptr->folderPath);
            co_return;
        }
    }
    setUpFileOutput();
    installLogger(true, true);
    co_return;
}

QCoro::Task<> AppLogs::deleteLogs()
{
    d(this, QStringLiteral("deleteLogs"));
    // The folder is known only after file output was set up or deleteLogsIfExists() ran; before
    // that the task fails with this exception.
    if (d_ptr->folder.isEmpty())
        throw std::runtime_error("No log file found");
    std::unique_ptr<Logger> old;
    {
        std::lock_guard lock(d_ptr->mutex);
        // From here until logging is enabled again, lines from other threads find no logger and go
        // to the developer log.
        old = std::move(d_ptr->logger);
    }
    // Closed before the folder is removed, so the writer does not hold its file open during the
    // removal.
    if (old && old->writer)
        old->writer->close();
    // Suspends only this coroutine; the event loop keeps running.
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    old.reset();
    QDir(d_ptr->folder).removeRecursively();
    // Ends with full logging and a newly made folder, even if the logger taken out above was
    // silent.
    co_await enableDebugLogging();
}

QCoro::Task<> AppLogs::deleteLogsIfExists()
{
    const QString folder = documentsLogFolder();
    // Set even when the folder does not exist, so a later deleteLogs() passes its check.
    // folderPath stays as it was, and so does logFilePath().
    d_ptr->folder = folder;
    QDir dir(folder);
    if (!dir.exists())
        co_return;
    if (dir.removeRecursively()) {
        d(this, QStringLiteral("_deleteLogsIfExists: logs deleted successfully"));
    } else {
        e(this, QStringLiteral("_deleteLogsIfExists: error deleting logs"),
            LogError(QStringLiteral("cannot remove %1").arg(folder), currentStackTrace()));
    }
    // A logger that still writes starts a fresh file instead of writing into the
    // removed one.
    std::lock_guard lock(d_ptr->mutex);
    if (d_ptr->logger && d_ptr->logger->writer && d_ptr->logger->writer->hasFile())
        d_ptr->logger->writer->reopen();
}

QCoro::Task<> AppLogs::shareLogs()
{
    d(this, QStringLiteral("shareLogs"));
    if (d_ptr->folder.isEmpty())
        throw std::runtime_error("No log file found");
    // Brings buffered lines into the file before the user sees the folder.
    flush();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(d_ptr->folder))) {
        const std::runtime_error error("The log folder could not be opened");
        // Logged and also thrown, so the caller can tell the user.
        e(this, QStringLiteral("shareLogs share error"), LogError::withStack(error));
        throw error;
    }
    co_return;
}

QString AppLogs::logFolderPath() const
{
    return d_ptr->folderPath;
}

QString AppLogs::logFilePath() const
{
    // Empty before file output is set up and after dispose().
    if (d_ptr->folderPath.isEmpty())
        return {};
    return d_ptr->folderPath + u'/' + QLatin1String(LogWriter::currentFileName);
}

bool AppLogs::isWriting() const
{
    std::lock_guard lock(d_ptr->mutex);
    return d_ptr->logger && d_ptr->logger->passAll && d_ptr->logger->writer;
}

bool AppLogs::isLogging() const
{
    std::lock_guard lock(d_ptr->mutex);
    const Logger *logger = d_ptr->logger.get();
    // True without a logger too, since lines then reach the developer log; a silent logger makes
    // both this and isWriting() false.
    return !logger || (logger->passAll && logger->writer);
}

void AppLogs::flush()
{
    // Holding the lock keeps another thread from swapping the writer out while it syncs.
    std::lock_guard lock(d_ptr->mutex);
    if (d_ptr->logger && d_ptr->logger->writer)
        d_ptr->logger->writer->sync();
}

void AppLogs::checkLogSize()
{
    std::lock_guard lock(d_ptr->mutex);
    if (d_ptr->logger && d_ptr->logger->writer) {
        d_ptr->logger->writer->checkSize();
        d_ptr->logger->writer->sync();
    }
}

void AppLogs::waitForOutput()
{
    // Held for the whole wait, so log calls from other threads block until the writer has drained.
    std::lock_guard lock(d_ptr->mutex);
    if (d_ptr->logger && d_ptr->logger->writer)
        d_ptr->logger->writer->drain();
}

QCoro::Task<> AppLogs::dispose()
{
    // Logged while the logger is still installed, so the line can reach its output.
    d(this, QStringLiteral("dispose"));
    std::unique_ptr<Logger> old;
    {
        std::lock_guard lock(d_ptr->mutex);
        old = std::move(d_ptr->logger);
    }
    old.reset();
    // `folder` is kept, so shareLogs() still has a folder to open after this.
    d_ptr->folderPath.clear();
    co_await App::dispose();
}

} // namespace qv
