#pragma once

#include <QString>
#include <source_location>

namespace qv {

/**
 * @brief The log as the code below the program's logger reaches it: records and helpers.
 *
 * Records and the helpers sit below the app-wide services and cannot name the program's
 * logger (AppLogs, app/app_logs.h); they write their lines here, and the logger routes every
 * line to itself from the moment it exists, so such a line reads, goes and is masked as any
 * other (an error line carries the stack of the calling thread). In a program that links no
 * logger (a tool, a test of records alone) a line goes to Qt's message handler in the
 * category "qv.dev" with the reporter and the message; the error's text is left out there,
 * because only the logger masks credentials.
 */
class LogSink
{
public:
    enum class Level { debug, warning, error };

    /// Takes one line: level, reporter, message, the error's text ("" for none) and the place.
    using Writer = void (*)(Level level, const char *who, const QString &message, const QString &errorText,
        const std::source_location &where);

    /// Plugs the program's logger in (nullptr unplugs it); safe from any thread.
    static void setWriter(Writer writer);

    static void d(const char *who, const QString &message,
        std::source_location where = std::source_location::current());
    static void w(const char *who, const QString &message,
        std::source_location where = std::source_location::current());
    static void e(const char *who, const QString &message, const QString &errorText,
        std::source_location where = std::source_location::current());

private:
    static void write(Level level, const char *who, const QString &message, const QString &errorText,
        const std::source_location &where);
};

} // namespace qv
