/*
 * Passes each log line to one process-wide writer function, or to Qt's debug output while none is
 * plugged in. The level helpers all funnel into write, which reads the shared atomic pointer anew
 * for each line.
 */
#include "services/helpers/log_sink.h"

#include <QMessageLogger>

#include <atomic>

namespace qv {

namespace {

std::atomic<LogSink::Writer> &currentWriter()
{
    static std::atomic<LogSink::Writer> writer { nullptr };
    return writer;
}

} // namespace

void LogSink::setWriter(Writer writer)
{
    currentWriter().store(writer);
}

void LogSink::d(const char *who, const QString &message, std::source_location where)
{
    write(Level::debug, who, message, {}, where);
}

void LogSink::w(const char *who, const QString &message, std::source_location where)
{
    write(Level::warning, who, message, {}, where);
}

void LogSink::e(const char *who, const QString &message, const QString &errorText, std::source_location where)
{
    write(Level::error, who, message, errorText, where);
}

void LogSink::write(Level level, const char *who, const QString &message, const QString &errorText,
    const std::source_location &where)
{
    // Loaded once into a local, so that an unplug on another thread between the test and the call
    // cannot leave a null pointer to call.
    if (const Writer writer = currentWriter().load()) {
        writer(level, who, message, errorText, where);
        return;
    }
    QMessageLogger(nullptr, 0, nullptr, "qv.dev")
        .debug("%s", qUtf8Printable(QString::fromUtf8(who) + u':' + message));
}

} // namespace qv
