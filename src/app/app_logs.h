#pragma once

#include "app/app.h"
#include "services/helpers/type_name.h"

#include <QString>
#include <exception>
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

    bool isEmpty() const { return text.isEmpty(); }

    QString text;
    QString stackTrace;
};

/// The stack of the calling thread as text, one frame per line.
QString currentStackTrace();

class LogOutput;

/**
 * @brief The single logging entry of the program (the global `log`).
 *
 * Levels d (debug), i (info), w (warning) and e (error). Lines are buffered and written
 * by a timer, so a call never waits for the disk; values of credentials are masked.
 */
class AppLogs : public App
{
    Q_OBJECT

public:
    static AppLogs &instance();

    void d(const LogWho &who, const QString &message, const LogError &error = {});
    void i(const LogWho &who, const QString &message);
    void w(const LogWho &who, const QString &message, const LogError &error = {});
    void e(const LogWho &who, const QString &message, const LogError &error = {});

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
    /// Writes every buffered line to the file now.
    void flush();

    QCoro::Task<> dispose() override;

    /// "Reporter@hash:message" as a line carries it.
    static QString formatMessage(const LogWho &who, const QString &message);
    /// Masks the values of credentials ("password", "apitoken", ...) in a text.
    static QString maskSecrets(const QString &text);

protected:
    QCoro::Task<bool> initialization() override;

private:
    AppLogs();
    ~AppLogs() override;
    void write(int level, const LogWho &who, const QString &message, const LogError &error);

    struct Private;
    Private *d_ptr;
};

/// The program's logger.
inline AppLogs &log = AppLogs::instance();

} // namespace qv
