#pragma once

#include "app/app.h"
#include "services/helpers/log_writer.h"
#include "services/helpers/stack_trace.h"
#include "services/helpers/type_name.h"

#include <QDateTime>
#include <QString>
#include <cstdio>
#include <exception>
#include <functional>
#include <source_location>
#include <type_traits>
#include <typeinfo>

namespace qv {

/**
 * @brief The reporter of a log line: a text, or an object named by its type.
 *
 * An object reporter reads as its type name and, when the object-identity flag is on,
 * "@" and a number that stays the same for the object's lifetime.
 */
class LogWho
{
public:
    LogWho(const char *text)
        : m_name(QString::fromUtf8(text))
    { }
    LogWho(const QString &text)
        : m_name(text)
    { }
    template<class T>
    LogWho(const T *object)
        : m_name(typeName(typeidOf(object)))
        , m_identity(reinterpret_cast<quintptr>(object))
        , m_isText(false)
    { }

    const QString &name() const { return m_name; }
    quintptr identity() const { return m_identity; }
    bool isText() const { return m_isText; }

private:
    template<class T> static const std::type_info &typeidOf(const T *object)
    {
        if constexpr (std::is_polymorphic_v<T>)
            return object ? typeid(*object) : typeid(T);
        else
            return typeid(T);
    }

    QString m_name;
    quintptr m_identity = 0;
    bool m_isText = true;
};

/// An error attached to a log line: its text and, where known, its stack trace.
struct LogError
{
    LogError() = default;
    LogError(const QString &text, const QString &stack = {})
        : text(text)
        , stackTrace(stack)
    { }
    LogError(const char *text)
        : text(QString::fromUtf8(text))
    { }
    LogError(const std::exception &error);

    /// The error's message with the stack of the calling thread.
    static LogError withStack(const std::exception &error);
    /// The same for a captured failure; one that is no std::exception reads "unknown failure".
    static LogError withStack(std::exception_ptr failure);

    bool isEmpty() const { return text.isEmpty(); }

    QString text;
    QString stackTrace;
};

/// The levels of the line printer; the program logs at debug, info, warning and error.
enum class LogLevel { trace, debug, info, warning, error, fatal };

/**
 * @brief The single logging entry of the program (the global `log`).
 *
 * Levels d (debug), i (info), w (warning) and e (error). A line reads
 * "[D] TIME: 2025-03-07T14:05:09.042 Reporter@hash:message" (labels coloured with ANSI
 * escapes except debug), with "  ERROR: text" when an error is given. Lines go to the
 * console and to "appLogs-latest.log" in the folder "QEVlogs" of the documents folder;
 * they are buffered and written by a background thread, so a call never waits for the
 * disk. Values of credentials are masked in every output.
 *
 * Before initialization() (and after dispose()) lines go to the developer log (Qt's
 * message handler); errors then also reach the error reporter. At the debug level none
 * the logger passes nothing until enableDebugLogging().
 */
class AppLogs : public App
{
    Q_OBJECT

public:
    /// Receives errors for the error-reporting client (message and error, both masked).
    using ErrorReporter = std::function<void(const QString &message, const LogError &error)>;

    static AppLogs &instance();

    // Each line knows the source file it comes from: its area's logging category (log_areas.h)
    // can let it through while the debug level is none.
    void d(const LogWho &who, const QString &message, const LogError &error = {},
        std::source_location where = std::source_location::current());
    void i(const LogWho &who, const QString &message,
        std::source_location where = std::source_location::current());
    void w(const LogWho &who, const QString &message, const LogError &error = {},
        std::source_location where = std::source_location::current());
    void e(const LogWho &who, const QString &message, const LogError &error = {},
        std::source_location where = std::source_location::current());

    /// Switches to the pass-all logger with console and file output.
    QCoro::Task<> enableDebugLogging();
    /// Erases the log folder and starts a fresh file; throws when no folder is known.
    QCoro::Task<> deleteLogs();
    /// Removes the log folder if it exists; the current logger is kept.
    QCoro::Task<> deleteLogsIfExists();
    /// Opens the log folder with the desktop's file manager (the share sheet's stand-in).
    QCoro::Task<> shareLogs();

    /// The folder of the log files, or an empty text before file logging is set up.
    QString logFolderPath() const;
    /// The current log file's path, or an empty text before file logging is set up.
    QString logFilePath() const;
    /// True while a logger exists that writes to the console and the file.
    bool isWriting() const;
    /// True when a line logged now is written somewhere: to the developer log before the
    /// logger exists, to the console and the file while it writes. Callers skip building a
    /// costly line (a serialised payload) when it is false.
    bool isLogging() const;
    /// Writes every buffered line now and waits until it is on disk.
    void flush();

    QCoro::Task<> dispose() override;

    /// "Reporter@hash:message" as a line carries it.
    static QString formatMessage(const LogWho &who, const QString &message);
    /// One whole line as the printer writes it.
    static QString formatLine(
        LogLevel level, const QDateTime &time, const QString &message, const LogError &error = {});
    /// The label of a level with its colour escapes ("[D]" has none).
    static QString levelLabel(LogLevel level);
    /// Masks the values of credentials ("password", "apitoken", ...) in a text.
    static QString maskSecrets(const QString &text);

    /// Plugs in the error-reporting client.
    static void setErrorReporter(ErrorReporter reporter);

    /// Timings, limits and console stream of the next file output (tests shorten them).
    void setWriterOptions(const LogWriter::Options &options);
    void setConsoleStream(std::FILE *stream);
    /// Runs the size check of the file output now and waits for it.
    void checkLogSize();
    /// Waits until the lines already handed to the output are written (buffer kept).
    void waitForOutput();

protected:
    QCoro::Task<bool> initialization() override;

private:
    AppLogs();
    ~AppLogs() override;
    void write(LogLevel level, const LogWho &who, const QString &message, const LogError &error,
        const std::source_location &where);
    void writeTurnedOnArea(LogLevel level, const LogWho &who, const QString &message, const LogError &error,
        const std::source_location &where);
    void setUpFileOutput();
    void installLogger(bool passAll, bool withFile);

    struct Private;
    Private *d_ptr;
};

/// The program's logger.
inline AppLogs &log = AppLogs::instance();

} // namespace qv
